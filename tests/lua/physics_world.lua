-- physics worlds inside a full script state: the module, gravity, bodies' life cycle, Release and contact callbacks.

local physics = package.preload.physics()
assert(type(physics.createWorld) == "function" and type(physics.__unload) == "function")
assert(physics.__unload() == nil)

local function f32(x) return string.unpack("f", string.pack("f", x)) end

local w = physics.createWorld(1, 2, 3)
local gx, gy = w:GetGravity()
assert(gx == 0 and gy == f32(9.81) and gy == 9.8100004196167)
w:SetGravity(1, 2)
assert(select(2, w:GetGravity()) == 2 and w:GetGravity() == 1)
w:SetGravity("up")
gx, gy = w:GetGravity()
assert(gx == 0 and gy == 0)
w:SetGravity(0 / 0, 1)  -- refused: gravity unchanged
gx, gy = w:GetGravity()
assert(gx == 0 and gy == 0)
w:SetScale(30)
assert(w:GetScale() == 1)
w:SetGravity(0, 10)

-- One metatable "physics" shared by every world.
local w2 = physics.createWorld()
assert(getmetatable(w) == getmetatable(w2))
assert(getmetatable(w).__name == "physics")

-- Bodies: a created body is a table of class "physics.body"; bodies of another world are refused.
local b = w:CreateBody({type = 2, position = {1, 2}, awake = true, active = true, gravityScale = 1})
assert(getmetatable(b).__name == "physics.body")
local p = b:GetPos()
assert(p.x == 1 and p.y == 2)
w2:DestroyBody(b)
assert(b.this ~= nil and b:GetPos().x == 1)
w:DestroyBody(w2)  -- a world is no body
w:DestroyBody(nil)
w:DestroyBody({})
assert(b.this ~= nil)
local f = b:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
local box = rawget(b, "this")
w:DestroyBody(b)
assert(b.this == nil and f.this == nil and b:GetPos() == nil and f:GetType() == nil)
-- A box a script kept reaches nothing once its body is gone.
assert(b.GetPos(box) == nil)
assert(select("#", b.GetPos(box)) == 0)

-- Methods of a released or foreign self do nothing; the three that must raise do so.
assert(w.GetGravity(b) == nil and w.GetGravity({}) == nil and w.GetGravity(nil) == nil)
assert(select(2, pcall(w.CreateBody, {})) :find("CreateBody getThis failed.", 1, true))
assert(select(2, pcall(w.CreateBody, b)) :find("CreateBody getThis failed.", 1, true))
local fw = w2:CreateBody({type = 2})
assert(select(2, pcall(w.Release, fw)) :find("Release getThis failed.", 1, true))

-- Definitions Box2D would assert on give no body and never abort.
assert(w:CreateBody({type = 7}) == nil)
assert(w:CreateBody({type = -1}) == nil)
assert(w:CreateBody({type = 2, position = {0 / 0, 0}}) == nil)
assert(w:CreateBody({type = 2, angle = math.huge}) == nil)
assert(w:CreateBody({type = 2, linearDamping = -1}) == nil)
assert(w:CreateBody({type = 2, angularDamping = -0.5}) == nil)
assert(w:CreateBody({type = 2, linearVelocity = {x = -math.huge}}) == nil)
assert(select("#", w:CreateBody({type = 7})) == 0)
-- A non-table definition: a static, active body with gravity scale 1 that may sleep.
local s = w:CreateBody("x")
assert(s:GetType() == 0 and s:IsActive() and s:IsSleepingAllowed() and s:GetGravityScale() == 1)

-- Step: refused with a non-finite time step; falls otherwise.
local faller = w:CreateBody({type = 2, awake = true, active = true, gravityScale = 1, allowSleep = true})
faller:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
w:Step(0 / 0, 8, 3)
assert(faller:GetPos().y == 0)
w:Step(1 / 60, 8, 3)
assert(faller:GetPos().y > 0)  -- gravity points down the screen
-- Iteration counts are clamped (0..1000): the largest integer ends as quickly as 1000 iterations would, on a pile
-- of touching boxes where every iteration is work.
do
    local pile = physics.createWorld()
    local floor = pile:CreateBody({position = {0, 10}, active = true})
    floor:CreateFixture({shape = {type = 2, SetAsBox = {20, 0.5}}})
    for i = 1, 20 do
        local b = pile:CreateBody({type = 2, position = {0, 9.5 - i}, awake = true, active = true, gravityScale = 1})
        b:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1})
    end
    for _ = 1, 30 do pile:Step(1 / 30, 8, 3) end
    local start = os.clock()
    for _, counts in ipairs({{2147483647, 3}, {8, 2147483647}, {-2147483648, -1}, {2 ^ 40, 2 ^ 53}}) do
        pile:Step(1 / 30, counts[1], counts[2])
    end
    assert(os.clock() - start < 20, "clamped steps took " .. (os.clock() - start) .. " s")
    pile:Release()
end

-- Magnitudes that would overflow a step's velocity to infinity (then NaN, on which the time-of-impact solver loops
-- or aborts) are refused: gravity, gravity scales and velocities beyond 1e9, and forces, torques and impulses that
-- would change a velocity by more than that. A bullet world then steps on.
do
    local bw = physics.createWorld()
    local floor = bw:CreateBody({position = {0, 10}, active = true})
    floor:CreateFixture({shape = {type = 2, SetAsBox = {50, 0.5}}})
    for _, key in ipairs({"gravityScale", "linearVelocity", "angularVelocity"}) do
        for _, v in ipairs({1e38, -2e9}) do
            local def = {type = 2, active = true, awake = true, gravityScale = 1}
            def[key] = key == "linearVelocity" and {0, v} or v
            assert(bw:CreateBody(def) == nil, key .. " " .. v)
        end
    end
    local b = bw:CreateBody({type = 2, active = true, awake = true, gravityScale = 1e9, bullet = true})
    b:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1})
    bw:SetGravity(0, 3e38)
    b:SetGravityScale(1e38)
    b:SetLinearVelocity({0, 1e38})
    b:SetAngularVelocity(-1e38)
    b:ApplyLinearImpulse({0, 3e38}, {0, 0})
    b:ApplyForce({1e20, 0}, {0, 0})
    b:ApplyTorque(1e30)
    b:ApplyAngularImpulse(1e30)
    b:ApplyLinearImpulse({0, 1}, {1e30, 0})  -- a small push far away turns the body by too much
    local g = {bw:GetGravity()}
    assert(g[1] == 0 and g[2] > 9 and g[2] < 10 and b:GetGravityScale() == 1e9)
    assert(b:GetLinearVelocity().y == 0 and b:GetAngularVelocity() == 0)
    for i = 1, 5 do
        local shot = bw:CreateBody({type = 2, active = true, awake = true, bullet = true, position = {i - 3, 0},
                                    linearVelocity = {0, 1e9}})
        shot:CreateFixture({shape = {type = 0, radius = 0.2}, density = 1})
    end
    local start = os.clock()
    for _ = 1, 120 do bw:Step(1 / 60, 8, 3) end
    assert(os.clock() - start < 20, "steps took " .. (os.clock() - start) .. " s")
    local p = b:GetPos()
    assert(p.y == p.y and p.y > 0, "the body fell and has a number for a place: " .. tostring(p.y))
    bw:Release()
end

-- Contact callbacks by name; an erroring callback does not stop the step or later callbacks.
local cw = physics.createWorld()
local ground = cw:CreateBody({position = {0, 5}, active = true})
ground:CreateFixture({shape = {type = 2, SetAsBox = {10, 0.5}}, friction = 0.5})
local ball = cw:CreateBody({type = 2, active = true, awake = true, gravityScale = 1, position = {0, 3.9}})
local ballFixture = ball:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
local seen = {begin = 0, ["end"] = 0, pre = 0, post = 0}
local kept
function cw:OnBegin(contact, extra)
    seen.args = self == cw and type(contact) == "userdata" and extra == nil and
        getmetatable(contact).__name == "physics.contact"
    seen.begin = seen.begin + 1
    kept = contact
    seen.created = self:CreateBody({type = 2})  -- no body while stepping
    error("raised inside a contact callback")
end
function cw:OnPre(contact, manifold)
    seen.pre = seen.pre + 1
    seen.manifold = type(manifold) == "table" and manifold.pointCount
end
function cw:OnPost(contact, impulse)
    seen.post = seen.post + 1
    seen.impulse = type(impulse["normalImpulses[0]"]) == "number" and impulse["tangentImpulses[1]"] ~= nil
end
function cw:OnEnd(contact) seen["end"] = seen["end"] + 1 end
cw:SetBeginContactMessage("OnBegin")
cw:SetPreSolveMessage("OnPre")
cw:SetPostSolveMessage("OnPost")
cw:SetEndContactMessage("OnEnd")
for i = 1, 60 do cw:Step(1 / 60, 8, 3) end
assert(seen.begin == 1 and seen.pre > 10 and seen.post > 10, seen.begin .. " " .. seen.pre .. " " .. seen.post)
assert(seen.args and seen.created == nil and seen.manifold == 1 and seen.impulse)
assert(cw.GetBodyCount == nil)
-- A contact object kept after its callback reaches nothing.
assert(type(kept) == "userdata")
-- Switching a callback off with the empty string; numbers are names too.
cw:SetPreSolveMessage("")
cw["12"] = function() seen.twelve = true end
cw:SetPostSolveMessage(12)
local pre = seen.pre
cw:Step(1 / 60, 8, 3)
assert(seen.pre == pre and seen.twelve)
-- EndContact also runs outside a step: here the ball's destruction ends its contact.
cw:DestroyBody(ball)
assert(seen["end"] == 1 and ballFixture.this == nil)

-- Release: the world's bodies go with it; a second Release raises.
local wb = w:CreateBody({type = 2})
local wf = wb:CreateFixture({shape = {type = 2, SetAsBox = {1, 1}}})
w:Release()
assert(w.this == nil and wb.this == nil and wf.this == nil and wb:GetPos() == nil)
assert(w:GetGravity() == nil)
assert(select(2, pcall(w.Release, w)) :find("Release getThis failed.", 1, true))
assert(select(2, pcall(w.CreateBody, w, {})) :find("CreateBody getThis failed.", 1, true))
w2:Release()
cw:Release()

-- Finite values large enough to overflow the solver are refused, so a world's numbers stay numbers; every later call
-- on that world still returns.
do
    local big = physics.createWorld()
    big:CreateBody({position = {0, 10}, active = true}):CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}})
    local body = big:CreateBody({type = 2, active = true, awake = true, gravityScale = 1})
    local fixture = body:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1})
    body:SetLinearVelocity({3e38, 3e38})
    body:ApplyForce({3e38, 3e38}, {0, 0})
    big:SetGravity(3e38, 3e38)
    for i = 1, 10 do big:Step(1e30, 8, 3) end
    local p = body:GetPos()
    assert(p.x == p.x and p.y == p.y)  -- not NaN
    fixture:GetAABB(0)
    big:QueryAABB({ReportFixture = function() return true end}, {{-1e38, -1e38}, {1e38, 1e38}})
    big:RayCast({ReportFixture = function() return 1 end}, {0, 0}, {1, 1})
    big:DrawDebugData({}, 1, 1, 31)
    body:SetPos({0, 0})
    body:SetType(0)
    body:SetType(2)
    body:SetActive(false)
    body:SetActive(true)
    body:SetMassData({mass = 1e38, center = {1e20, 0}, I = 3e38})
    body:ResetMassData()
    for i = 1, 10 do big:Step(1 / 60, 8, 3) end
    big:Release()
end
