-- Contact objects handed to the contact callbacks.

local physics = package.preload.physics()
local w = physics.createWorld()
local ground = w:CreateBody({position = {0, 5}, active = true})
local groundFixture = ground:CreateFixture({shape = {type = 2, SetAsBox = {10, 0.5}}, friction = 0.04})
local ball = w:CreateBody({type = 2, active = true, awake = true, gravityScale = 1, position = {0, 4}})
local ballFixture = ball:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1, friction = 1, restitution = 0.25})

local beginId, endId, kept
local checked = false
-- Callbacks run protected: failures are collected and checked after the steps.
local failures = {}
local function guarded(fn)
    return function(self, ...)
        local ok, err = pcall(fn, self, ...)
        if not ok then failures[#failures + 1] = err end
    end
end
w.OnBegin = guarded(function(self, c)
    beginId = c:GetId()
    kept = c
    local a, b = c:GetFixtureA(), c:GetFixtureB()
    assert((a == groundFixture and b == ballFixture) or (a == ballFixture and b == groundFixture))
    assert(c:IsTouching() and c:IsEnabled())
    local m = c:GetManifold()
    assert(m.pointCount == 1 and #m.points == 1 and m.type == 1)  -- polygon face against a circle
    local wm = c:GetWorldManifold()
    assert(#wm.points == 2 and type(wm.normal.x) == "number")
end)
w.OnPre = guarded(function(self, c, old)
    if checked then return end
    checked = true
    assert(math.abs(c:GetFriction() - 0.2) < 1e-6)   -- sqrt(0.04 * 1)
    c:SetFriction(3)
    assert(c:GetFriction() == 3)
    c:ResetFriction()
    assert(math.abs(c:GetFriction() - 0.2) < 1e-6)
    assert(c:GetRestitution() == 0.25)
    c:SetRestitution(0.5)
    assert(c:GetRestitution() == 0.5)
    c:ResetRestitution()
    assert(c:GetRestitution() == 0.25)
    c:SetFriction(-1)
    c:SetFriction(0 / 0)
    assert(math.abs(c:GetFriction() - 0.2) < 1e-6)
    c:SetEnabled(false)
    assert(not c:IsEnabled())
    c:SetEnabled(true)
end)
function w:OnEnd(c) endId = c:GetId() end
w:SetBeginContactMessage("OnBegin")
w:SetPreSolveMessage("OnPre")
w:SetEndContactMessage("OnEnd")
for i = 1, 20 do w:Step(1 / 60, 8, 3) end
assert(beginId and checked and #failures == 0, failures[1])
-- A kept contact reaches nothing once its callback returned; other values as self do nothing.
assert(kept:GetId() == nil and kept:GetManifold() == nil and select("#", kept:IsTouching()) == 0)
local meta = getmetatable(kept)
assert(meta.__name == "physics.contact")
for name, fn in pairs(meta) do
    if type(fn) == "function" then
        assert(select("#", fn(rawget(ball, "this"))) == 0 and select("#", fn({})) == 0 and select("#", fn()) == 0, name)
    end
end
w:DestroyBody(ball)
assert(endId == beginId)
w:Release()

-- Every contact method inside each of the four callbacks, on one contact: the same id throughout, the two fixtures,
-- and setters that take effect for the call they are made in.
do
    local function near(a, b) return math.abs(a - b) <= 1e-6 end
    local w2 = physics.createWorld()
    local floor = w2:CreateBody({position = {0, 5}, active = true})
    local floorFixture = floor:CreateFixture({shape = {type = 2, SetAsBox = {10, 0.5}}, friction = 0.5})
    local box = w2:CreateBody({type = 2, active = true, awake = true, gravityScale = 1, position = {0, 3}})
    local boxFixture = box:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1, friction = 0.5,
                                          restitution = 0.1})
    local seen, ids, errors = {}, {}, {}
    local function exercise(kind, c, extra)
        local ok, err = pcall(function()
            ids[#ids + 1] = c:GetId()
            assert(math.type(c:GetId()) == "integer")
            local fa, fb = c:GetFixtureA(), c:GetFixtureB()
            assert((fa == floorFixture and fb == boxFixture) or (fa == boxFixture and fb == floorFixture))
            local m = c:GetManifold()
            assert(type(m) == "table" and m.pointCount == #m.points)
            local wm = c:GetWorldManifold()
            assert(#wm.points == 2 and type(wm.normal.y) == "number")
            assert(type(c:IsTouching()) == "boolean" and type(c:IsEnabled()) == "boolean")
            assert(near(c:GetFriction(), 0.5))
            c:SetFriction(0.9)
            assert(near(c:GetFriction(), 0.9))
            c:ResetFriction()
            assert(near(c:GetFriction(), 0.5))
            assert(near(c:GetRestitution(), 0.1))
            c:SetRestitution(0.3)
            assert(near(c:GetRestitution(), 0.3))
            c:ResetRestitution()
            assert(near(c:GetRestitution(), 0.1))
            c:SetEnabled(true)
            assert(c:IsEnabled())
            if kind == "pre" then assert(extra == nil or type(extra) == "table") end
            if kind == "post" then
                assert(type(extra["normalImpulses[0]"]) == "number" and type(extra["tangentImpulses[1]"]) == "number")
            end
        end)
        if not ok then errors[#errors + 1] = kind .. ": " .. tostring(err) end
        seen[kind] = true
    end
    function w2:B(c) exercise("begin", c) end
    function w2:E(c) exercise("end", c) end
    function w2:Pre(c, old) exercise("pre", c, old) end
    function w2:Post(c, impulse) exercise("post", c, impulse) end
    w2:SetBeginContactMessage("B")
    w2:SetEndContactMessage("E")
    w2:SetPreSolveMessage("Pre")
    w2:SetPostSolveMessage("Post")
    for i = 1, 60 do w2:Step(1 / 60, 8, 3) end
    w2:DestroyBody(box)  -- ends the contact
    assert(seen.begin and seen["end"] and seen.pre and seen.post and #errors == 0, errors[1])
    for _, id in ipairs(ids) do assert(id == ids[1]) end
    w2:Release()
end
