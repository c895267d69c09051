-- Joints of every kind: creation from a definition, the values read back, every method with good and wrong
-- arguments, refused definitions, and destruction by every road.

local physics = package.preload.physics()
local function f32(x) return string.unpack("f", string.pack("f", x)) end
local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-5) end
local function nearVec(v, x, y, eps) return near(v.x, x, eps) and near(v.y, y, eps) end

local w = physics.createWorld()
local ground = w:CreateBody({position = {0, 0}, active = true})
local function dyn(x, y, angle)
    local b = w:CreateBody({type = 2, position = {x, y}, angle = angle, active = true, awake = true,
                            gravityScale = 1, allowSleep = true})
    b:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
    return b
end
local a, b = dyn(1, 0), dyn(3, 0)

local function methodNames(object)
    local names = {}
    for name, fn in pairs(getmetatable(object)) do
        if type(fn) == "function" then names[#names + 1] = name end
    end
    table.sort(names)
    return names
end

-- Revolute and distance joints a gear can use.
local function revolute(bodyA, bodyB, at) return w:CreateJoint({type = 1, Initialize = {bodyA, bodyB, at}, bodyA = bodyA, bodyB = bodyB}) end

-- One case per kind: the definition, the class name, the number of methods (the common 8 and the class's own),
-- and the values the joint reads back.
local cases = {
    {type = 1, name = "physics.joint.revolute", count = 21,
     def = {Initialize = {a, b, {2, 0}}, lowerAngle = -1, upperAngle = 1, enableLimit = true, maxMotorTorque = 10,
            motorSpeed = 2, enableMotor = true},
     check = function(j)
         assert(nearVec(j:GetAnchorA(), 2, 0) and nearVec(j:GetAnchorB(), 2, 0))
         assert(j:GetLowerLimit() == -1 and j:GetUpperLimit() == 1 and j:IsLimitEnabled() == true)
         assert(j:IsMotorEnabled() == true and j:GetMotorSpeed() == 2 and j:GetJointAngle() == 0)
         assert(j:GetJointSpeed() == 0 and j:GetMotorTorque(60) == 0)
         j:SetLimits(2, 1)            -- lower above upper: ignored
         j:SetLimits(0 / 0, 1)
         assert(j:GetLowerLimit() == -1 and j:GetUpperLimit() == 1)
         j:SetLimits(-0.5, 0.5)
         assert(j:GetLowerLimit() == -0.5 and j:GetUpperLimit() == 0.5)
         j:EnableLimit(false)
         j:EnableMotor(nil)
         assert(j:IsLimitEnabled() == false and j:IsMotorEnabled() == false)
         j:SetMotorSpeed(-3)
         j:SetMotorSpeed(math.huge)
         assert(j:GetMotorSpeed() == -3)
         j:SetMaxMotorTorque(-1)
         j:SetMaxMotorTorque(5)
     end},
    {type = 2, name = "physics.joint.prismatic", count = 21,
     def = {Initialize = {a, b, {2, 0}, {1, 0}}, enableLimit = true, lowerTranslation = -1, upperTranslation = 1,
            enableMotor = true, maxMotorForce = 7, motorSpeed = 1.5},
     check = function(j)
         assert(j:GetLowerLimit() == -1 and j:GetUpperLimit() == 1 and j:IsLimitEnabled() == true)
         assert(j:IsMotorEnabled() == true and j:GetMotorSpeed() == 1.5 and j:GetMotorForce(60) == 0)
         assert(near(j:GetJointTranslation(), 0) and j:GetJointSpeed() == 0)
         j:SetLimits(1, -1)
         assert(j:GetLowerLimit() == -1)
         j:SetLimits(-2, 3)
         assert(j:GetLowerLimit() == -2 and j:GetUpperLimit() == 3)
         j:SetMaxMotorForce(-1)
         j:SetMaxMotorForce(0 / 0)
         j:SetMaxMotorForce(2)
         j:SetMotorSpeed(0 / 0)
         assert(j:GetMotorSpeed() == 1.5)
         j:EnableLimit(false)
         j:EnableMotor(false)
         assert(not j:IsLimitEnabled() and not j:IsMotorEnabled())
     end},
    {type = 3, name = "physics.joint.distance", count = 14,
     def = {Initialize = {a, b, {1, 0}, {3, 0}}, length = 2, frequencyHz = 0, dampingRatio = 0.25},
     check = function(j)
         assert(j:GetLength() == 2 and j:GetFrequency() == 0 and j:GetDampingRatio() == 0.25)
         assert(nearVec(j:GetAnchorA(), 1, 0) and nearVec(j:GetAnchorB(), 3, 0))
         j:SetLength(0.001)           -- kept as given, though Box2D holds at least 0.005
         assert(j:GetLength() == f32(0.001))
         j:SetLength(0 / 0)
         j:SetFrequency(math.huge)
         j:SetDampingRatio(-math.huge)
         assert(j:GetLength() == f32(0.001) and j:GetFrequency() == 0 and j:GetDampingRatio() == 0.25)
         j:SetFrequency(4)
         j:SetDampingRatio(0.5)
         j:SetLength(2)
         assert(j:GetFrequency() == 4 and j:GetDampingRatio() == 0.5 and j:GetLength() == 2)
     end},
    {type = 4, name = "physics.joint.pulley", count = 13,
     def = {Initialize = {a, b, {1, -5}, {3, -5}, {1, 0}, {3, 0}, 2}, groundAnchorA = {1, -5}, groundAnchorB = {3, -5},
            lengthA = 5, lengthB = 4, ratio = 2},
     check = function(j)
         assert(j:GetRatio() == 2 and j:GetLengthA() == 5 and j:GetLengthB() == 4)
         assert(nearVec(j:GetGroundAnchorA(), 1, -5) and nearVec(j:GetGroundAnchorB(), 3, -5))
         -- Initialize's local anchors stay: the anchors are the bodies' centres.
         assert(nearVec(j:GetAnchorA(), 1, 0) and nearVec(j:GetAnchorB(), 3, 0))
     end},
    {type = 5, name = "physics.joint.mouse", count = 16,
     def = {bodyA = ground, bodyB = a, target = {1, 0}, maxForce = 100, frequencyHz = 5, dampingRatio = 0.7},
     own = true,
     check = function(j)
         assert(j:GetFrequency() == 5 and j:GetDampingRatio() == f32(0.7) and j:GetMaxForce() == 100)
         assert(nearVec(j:GetTarget(), 1, 0))
         j:SetTarget({2, 1})
         j:SetTarget({0 / 0, 1})
         assert(nearVec(j:GetTarget(), 2, 1))
         j:SetMaxForce(-1)
         j:SetMaxForce(0 / 0)
         assert(j:GetMaxForce() == 100)
         j:SetMaxForce(50)
         j:SetFrequency(2)
         j:SetDampingRatio(1)
         assert(j:GetMaxForce() == 50 and j:GetFrequency() == 2 and j:GetDampingRatio() == 1)
     end},
    {type = 6, name = "physics.joint.gear", count = 10,
     def = function()
         return {joint1 = revolute(ground, a, {1, 0}), joint2 = revolute(ground, b, {3, 0}), ratio = 2}
     end,
     check = function(j)
         assert(j:GetRatio() == 2)
         j:SetRatio(0 / 0)
         assert(j:GetRatio() == 2)
         j:SetRatio(-0.5)
         assert(j:GetRatio() == -0.5)
     end},
    {type = 7, name = "physics.joint.wheel", count = 17,
     def = {Initialize = {a, b, {3, 0}, {0, 1}}, enableMotor = true, maxMotorTorque = 20, motorSpeed = 3,
            frequencyHz = 4, dampingRatio = 0.7},
     check = function(j)
         assert(j:IsMotorEnabled() and j:GetMaxMotorTorque() == 20 and j:GetMotorSpeed() == 3)
         assert(near(j:GetJointTranslation(), 0) and j:GetJointSpeed() == 0 and j:GetMotorTorque(60) == 0)
         j:SetMaxMotorTorque(-1)
         j:SetMaxMotorTorque(0 / 0)
         assert(j:GetMaxMotorTorque() == 20)
         j:SetMaxMotorTorque(30)
         j:SetMotorSpeed(-1)
         j:EnableMotor(false)
         assert(j:GetMaxMotorTorque() == 30 and j:GetMotorSpeed() == -1 and not j:IsMotorEnabled())
     end},
    {type = 8, name = "physics.joint.weld", count = 8, def = {Initialize = {a, b, {2, 0}}},
     check = function(j) assert(nearVec(j:GetAnchorA(), 2, 0)) end},
    {type = 9, name = "physics.joint.friction", count = 12, def = {Initialize = {a, b, {2, 0}}, maxForce = 3, maxTorque = 4},
     check = function(j)
         assert(j:GetMaxForce() == 3 and j:GetMaxTorque() == 4)
         j:SetMaxForce(-1)
         j:SetMaxTorque(-1)
         j:SetMaxTorque(0 / 0)
         assert(j:GetMaxForce() == 3 and j:GetMaxTorque() == 4)
         j:SetMaxForce(0)
         j:SetMaxTorque(1.5)
         assert(j:GetMaxForce() == 0 and j:GetMaxTorque() == 1.5)
     end},
    {type = 10, name = "physics.joint.rope", count = 8, def = {maxLength = 3},
     check = function(j)
         -- The rope's default anchors: (-1, 0) on a, (1, 0) on b.
         assert(nearVec(j:GetAnchorA(), 0, 0) and nearVec(j:GetAnchorB(), 4, 0))
     end},
}

local made = {}
for _, case in ipairs(cases) do
    local def = type(case.def) == "function" and case.def() or case.def
    def.type = case.type
    if not case.own then def.bodyA, def.bodyB = a, b end
    local j = w:CreateJoint(def)
    assert(j, case.name)
    local mt = getmetatable(j)
    assert(mt.__name == case.name and mt.__index == mt, case.name)
    assert(#methodNames(j) == case.count, case.name .. " " .. #methodNames(j))
    assert(j:GetType() == case.type and j:IsActive() == true, case.name)
    assert(j:GetBodyA() == def.bodyA and j:GetBodyB() == def.bodyB, case.name)
    assert(type(j:GetReactionForce(60).x) == "number" and type(j:GetReactionTorque(60)) == "number", case.name)
    case.check(j)
    made[case.type] = j
end

-- Two joints of a kind share their class; kinds differ, and a revolute joint has no distance method.
local r2 = revolute(a, b, {0, 0})
assert(getmetatable(r2) == getmetatable(made[1]) and getmetatable(made[3]) ~= getmetatable(made[10]))
assert(made[1].SetLength == nil and made[10].SetLength == nil and made[3].SetLength ~= nil)
-- Every class's name differs from the others and from the module's other classes.
local seen = {}
for t = 1, 10 do
    local name = getmetatable(made[t]).__name
    assert(not seen[name] and name ~= "physics" and name ~= "physics.body" and name ~= "physics.fixture"
           and name ~= "physics.contact", name)
    seen[name] = true
end

-- Wrong selves: nil, a plain table, a body, the world, a joint of another kind (for a kind's own methods), a destroyed
-- joint and its kept box. Nothing raises, nothing is returned.
local gone = revolute(ground, b, {0, 1})
local goneBox = rawget(gone, "this")
w:DestroyJoint(gone)
assert(gone.this == nil and select("#", gone:GetBodyA()) == 0)
local common = {GetType = true, GetBodyA = true, GetBodyB = true, GetAnchorA = true, GetAnchorB = true,
                GetReactionForce = true, GetReactionTorque = true, IsActive = true}
for t = 1, 10 do
    local j = made[t]
    local other = made[t % 10 + 1]
    for _, name in ipairs(methodNames(j)) do
        local fn = j[name]
        local wrongs = {{}, a, w, gone, {this = goneBox}, goneBox, "text"}
        if not common[name] then wrongs[#wrongs + 1] = other end
        for _, wrong in ipairs(wrongs) do
            local results = table.pack(pcall(fn, wrong, 1, 2))
            assert(results[1] and results.n == 1, name .. ": " .. tostring(results[2]))
        end
        -- Good self, wrong arguments: nothing raises.
        assert(pcall(fn, j, "x", {}, nil), name)
    end
end

-- Definitions Box2D cannot take give nothing; a definition that cannot be indexed, and missing or wrong Initialize
-- entries, raise.
local otherWorld = physics.createWorld()
local stranger = otherWorld:CreateBody({type = 2, active = true})
local strangerJoint = otherWorld:CreateJoint({type = 1, bodyA = stranger,
    bodyB = otherWorld:CreateBody({type = 2, active = true})})
assert(strangerJoint)
local fixtureTable = a:CreateFixture({shape = {type = 0, radius = 0.1}})
local released = dyn(9, 9)
w:DestroyBody(released)
local refused = {
    {type = 0, bodyA = a, bodyB = b},
    {type = 11, bodyA = a, bodyB = b},
    {type = -1, bodyA = a, bodyB = b},
    {type = "x", bodyA = a, bodyB = b},
    {type = 1, bodyA = a},
    {type = 1, bodyB = b},
    {type = 1, bodyA = a, bodyB = a},
    {type = 1, bodyA = a, bodyB = stranger},
    {type = 1, bodyA = a, bodyB = released},
    {type = 1, bodyA = a, bodyB = fixtureTable},
    {type = 1, bodyA = a, bodyB = made[1]},
    {type = 1, bodyA = a, bodyB = b, lowerAngle = 0 / 0},
    {type = 2, bodyA = a, bodyB = b, lowerTranslation = 1, upperTranslation = -1},
    {type = 3, bodyA = a, bodyB = b, length = math.huge},
    {type = 4, bodyA = a, bodyB = b},                                      -- no ratio: 0
    {type = 4, bodyA = a, bodyB = b, ratio = -1},
    {type = 4, bodyA = a, bodyB = b, ratio = 1, Initialize = {a, b, {0, 0}, {1, 0}, {0, 1}, {1, 1}, 0}},
    {type = 5, bodyA = ground, bodyB = a, maxForce = -1},
    {type = 5, bodyA = ground, bodyB = a, target = {0 / 0, 0}},
    {type = 6, bodyA = a, bodyB = b, ratio = 1},
    {type = 6, bodyA = a, bodyB = b, joint1 = made[1], ratio = 1},
    {type = 6, bodyA = a, bodyB = b, joint1 = made[1], joint2 = made[3], ratio = 1},
    {type = 6, bodyA = a, bodyB = b, joint1 = made[1], joint2 = strangerJoint, ratio = 1},
    {type = 6, bodyA = a, bodyB = b, joint1 = made[1], joint2 = gone, ratio = 1},
    {type = 6, bodyA = a, bodyB = b, joint1 = made[1], joint2 = a, ratio = 1},
    -- The second body of a gear's joints must be dynamic.
    {type = 6, bodyA = a, bodyB = b, joint1 = made[1], joint2 = revolute(a, ground, {0, 0}), ratio = 1},
    {type = 9, bodyA = a, bodyB = b, maxTorque = -2},
    {type = 7, bodyA = a, bodyB = b, localAxisA = {math.huge, 0}},
}
for i, def in ipairs(refused) do
    local results = table.pack(w:CreateJoint(def))
    assert(results.n == 0, "refused definition " .. i)
end
assert(select("#", w:CreateJoint("text")) == 0 and select("#", w:CreateJoint({})) == 0)
for _, value in ipairs({5, true}) do
    local ok, err = pcall(w.CreateJoint, w, value)
    assert(not ok and err:find("attempt to index"), tostring(err))
end
assert(not pcall(w.CreateJoint, w))
local initErrors = {
    {type = 1, bodyA = a, bodyB = b, Initialize = {a, b}},
    {type = 1, bodyA = a, bodyB = b, Initialize = {a, released, {0, 0}}},
    {type = 1, bodyA = a, bodyB = b, Initialize = {a, fixtureTable, {0, 0}}},
    {type = 2, bodyA = a, bodyB = b, Initialize = {a, b, {0, 0}}},
    {type = 3, bodyA = a, bodyB = b, Initialize = {a, b, {0, 0}}},
    {type = 4, bodyA = a, bodyB = b, Initialize = {a, b, {0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {type = 7, bodyA = a, bodyB = b, Initialize = {nil, b, {0, 0}, {1, 0}}},
    {type = 8, bodyA = a, bodyB = b, Initialize = {}},
    {type = 9, bodyA = a, bodyB = b, Initialize = {a}},
}
for i, def in ipairs(initErrors) do
    local ok, err = pcall(w.CreateJoint, w, def)
    assert(not ok and err:find("read_table_func failed.", 1, true), "Initialize " .. i .. ": " .. tostring(err))
end
-- A non-table Initialize does nothing; kinds without an Initialize form ignore it.
assert(w:CreateJoint({type = 8, bodyA = a, bodyB = b, Initialize = 5}))
assert(w:CreateJoint({type = 10, bodyA = a, bodyB = b, Initialize = {}}))
local mouseWithInit = w:CreateJoint({type = 5, bodyA = ground, bodyB = b, Initialize = {1}, maxForce = 1})
assert(mouseWithInit)
w:DestroyJoint(mouseWithInit)

-- A metamethod run while the definition is read destroys a body it named: the joint is refused, not made on a
-- dead body.
local victim = dyn(5, 5)
local tricky = setmetatable({type = 1, bodyA = victim}, {__index = function(t, k)
    if k == "bodyB" then w:DestroyBody(victim); return b end
end})
assert(select("#", w:CreateJoint(tricky)) == 0 and victim.this == nil)
local victim2 = dyn(5, 5)
local trickyInit = {type = 1, bodyA = a, bodyB = b,
    Initialize = setmetatable({victim2, b}, {__index = function(t, k)
        if k == 3 then w:DestroyBody(victim2); return {0, 0} end
    end})}
local ok, err = pcall(w.CreateJoint, w, trickyInit)
assert(not ok and err:find("read_table_func failed.", 1, true))

-- The edge cases of the definitions: a distance joint without "length" has length 0 and keeps Initialize's anchors;
-- a revolute joint without "referenceAngle" has reference 0 though the bodies' angles differ; a weld is type 8.
local d0 = w:CreateJoint({type = 3, Initialize = {a, b, {1.5, 0}, {2.5, 0}}, bodyA = a, bodyB = b})
assert(d0:GetLength() == 0 and nearVec(d0:GetAnchorA(), 1.5, 0) and nearVec(d0:GetAnchorB(), 2.5, 0))
local turned = dyn(1, 4, 0.5)
local r0 = w:CreateJoint({type = 1, Initialize = {a, turned, {1, 2}}, bodyA = a, bodyB = turned})
assert(near(r0:GetJointAngle(), 0.5))
assert(made[8]:GetType() == 8)
-- Initialize's bodies are only used to compute: the common keys decide which bodies are joined.
local c = dyn(6, 0)
local swapped = w:CreateJoint({type = 1, Initialize = {a, b, {2, 0}}, bodyA = b, bodyB = c})
assert(swapped:GetBodyA() == b and swapped:GetBodyB() == c)

-- DestroyJoint: a body, another world's joint and a released joint are refused; a second destroy does nothing.
w:DestroyJoint(a)
w:DestroyJoint(strangerJoint)
w:DestroyJoint({})
assert(strangerJoint.this ~= nil and a.this ~= nil)
w:DestroyJoint(swapped)
w:DestroyJoint(swapped)
assert(swapped.this == nil)

-- A gear goes before the joints it uses: destroying one of them, or a body of one of them, takes the gear with it.
local function gearRig()
    local p, q = dyn(10, 0), dyn(12, 0)
    local j1 = revolute(ground, p, {10, 0})
    local j2 = w:CreateJoint({type = 2, Initialize = {ground, q, {12, 0}, {0, 1}}, bodyA = ground, bodyB = q})
    local g = w:CreateJoint({type = 6, bodyA = p, bodyB = q, joint1 = j1, joint2 = j2, ratio = 1})
    assert(g)
    return p, q, j1, j2, g
end
do
    local p, q, j1, j2, g = gearRig()
    w:DestroyJoint(j1)
    assert(g.this == nil and j1.this == nil and j2.this ~= nil)
    w:Step(1 / 60, 8, 3)
    w:DestroyBody(p)
    w:DestroyBody(q)
    assert(j2.this == nil)
end
-- Box2D's gear solver needs the first body of each of its joints active: such a body cannot be made inactive while
-- the gear lasts, and a gear over an inactive one is refused.
do
    local base = w:CreateBody({position = {40, 0}, active = true})
    local p, q = dyn(40, 2), dyn(42, 2)
    local j1 = revolute(base, p, {40, 2})
    local j2 = revolute(base, q, {42, 2})
    local g = w:CreateJoint({type = 6, bodyA = p, bodyB = q, joint1 = j1, joint2 = j2, ratio = 1})
    base:SetActive(false)
    assert(base:IsActive())
    p:SetActive(false)                                   -- a second body may go inactive
    assert(not p:IsActive())
    for i = 1, 5 do w:Step(1 / 60, 8, 3) end
    p:SetActive(true)
    w:DestroyJoint(g)
    base:SetActive(false)
    assert(not base:IsActive())
    assert(w:CreateJoint({type = 6, bodyA = p, bodyB = q, joint1 = j1, joint2 = j2, ratio = 1}) == nil)
    w:DestroyBody(base)
    w:DestroyBody(p)
    w:DestroyBody(q)
end
do
    local p, q, j1, j2, g = gearRig()
    w:DestroyJoint(j2)
    assert(g.this == nil and j1.this ~= nil)
    w:DestroyBody(p)
    w:DestroyBody(q)
end
do
    -- The gear is on p and q; ground's destruction ends j1 and j2, and the gear first.
    local w2 = physics.createWorld()
    local g0 = w2:CreateBody({active = true})
    local p = w2:CreateBody({type = 2, active = true, position = {1, 0}})
    local q = w2:CreateBody({type = 2, active = true, position = {3, 0}})
    p:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
    q:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
    local j1 = w2:CreateJoint({type = 1, Initialize = {g0, p, {1, 0}}, bodyA = g0, bodyB = p})
    local j2 = w2:CreateJoint({type = 1, Initialize = {g0, q, {3, 0}}, bodyA = g0, bodyB = q})
    local g = w2:CreateJoint({type = 6, bodyA = p, bodyB = q, joint1 = j1, joint2 = j2, ratio = 2})
    w2:Step(1 / 60, 8, 3)
    w2:DestroyBody(g0)
    assert(g.this == nil and j1.this == nil and j2.this == nil and p.this ~= nil)
    for i = 1, 10 do w2:Step(1 / 60, 8, 3) end
    w2:Release()
end

-- Destroying a body ends its joints; the other body stays.
do
    local p, q = dyn(20, 0), dyn(22, 0)
    local j = revolute(p, q, {21, 0})
    local f = p:CreateFixture({shape = {type = 0, radius = 0.2}})
    w:DestroyBody(p)
    assert(j.this == nil and f.this == nil and p.this == nil and q.this ~= nil)
    w:DestroyBody(q)
end

-- Inside a callback: CreateJoint gives nothing, DestroyJoint waits for the end of the step.
do
    local p, q = dyn(30, 0), dyn(30, 2)
    local j = revolute(p, q, {30, 1})
    local floor = w:CreateBody({position = {30, 3}, active = true})
    floor:CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}})
    local inside
    function w:OnBegin(contact)
        if inside then return end
        inside = {made = w:CreateJoint({type = 1, bodyA = p, bodyB = q})}
        w:DestroyJoint(j)
        inside.still = j.this ~= nil
    end
    w:SetBeginContactMessage("OnBegin")
    for i = 1, 60 do w:Step(1 / 60, 8, 3) end
    w:SetBeginContactMessage("")
    assert(inside and inside.made == nil and inside.still and j.this == nil)
end

-- Release ends every joint's table.
local last = revolute(a, b, {2, 2})
w:Release()
assert(last.this == nil and made[1].this == nil and made[6].this == nil and a.this == nil)
assert(select("#", last:GetType()) == 0)
local ok2, err2 = pcall(w.CreateJoint, w, {type = 1})
assert(not ok2 and err2:find("CreateJoint getThis failed.", 1, true))
otherWorld:Release()
assert(strangerJoint.this == nil)
