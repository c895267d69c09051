-- Body methods with good and wrong arguments, and the edge cases of bodies.

local physics = package.preload.physics()
local w = physics.createWorld()
local function f32(x) return string.unpack("f", string.pack("f", x)) end
local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-5) end
local live = {type = 2, awake = true, active = true, gravityScale = 1, allowSleep = true}
local function dynamic(extra)
    local def = {}
    for k, v in pairs(live) do def[k] = v end
    for k, v in pairs(extra or {}) do def[k] = v end
    return w:CreateBody(def)
end

local b = dynamic()
local methods = {}
for name, fn in pairs(getmetatable(b)) do
    if type(fn) == "function" then methods[#methods + 1] = name end
end
assert(#methods == 47, #methods)

-- Wrong selves: nil, a plain table, a world, a fixture, a released body, a kept box of a released body. Every
-- method does nothing and returns nothing, except CreateFixture, which raises.
local other = dynamic()
local fixture = other:CreateFixture({shape = {type = 0, radius = 1}})
local gone = dynamic()
local goneBox = rawget(gone, "this")
w:DestroyBody(gone)
for _, name in ipairs(methods) do
    for _, wrong in ipairs({{}, w, fixture, gone, {this = goneBox}, {this = rawget(fixture, "this")}}) do
        local results = table.pack(pcall(b[name], wrong, {1, 2}, {3, 4}))
        if name == "CreateFixture" then
            assert(not results[1] and results[2]:find("CreateFixture getThis failed.", 1, true), name)
        else
            assert(results[1] and results.n == 1, name)
        end
    end
end

-- Positions and angles.
b:SetPos({x = 3, y = 4})
b:SetAngle(0.5)
local p = b:GetPos()
assert(p.x == 3 and p.y == 4 and b:GetAngle() == f32(0.5))
p.x = 100
assert(b:GetPos().x == 3)  -- a new table each time
b:SetPos({1, 2})
assert(b:GetAngle() == f32(0.5) and b:GetPos().y == 2)
b:SetAngle("x")
assert(b:GetAngle() == 0 and b:GetPos().x == 1)
b:SetTransform({5, 6}, 1)
local xf = b:GetTransform()
assert(xf.p.x == 5 and xf.p.y == 6 and near(xf.q.s, math.sin(1)) and near(xf.q.c, math.cos(1)))
b:SetTransform({0 / 0, 1}, 0)  -- refused
assert(b:GetPos().x == 5)
b:SetTransform({0, 0}, 0)

-- Types.
local s = w:CreateBody({active = true})
assert(s:GetType() == 0)
s:SetType(2)
assert(s:GetType() == 2)
s:SetType(7)
s:SetType(-1)
assert(s:GetType() == 2)
s:SetType(1)
assert(s:GetType() == 1)

-- Flags.
b:SetBullet(true)
assert(b:IsBullet() == true)
b:SetBullet(nil)
assert(b:IsBullet() == false)
b:SetFixedRotation(1)
assert(b:IsFixedRotation())
b:SetFixedRotation(false)
b:SetSleepingAllowed(false)
assert(not b:IsSleepingAllowed() and b:IsAwake())
b:SetSleepingAllowed(true)
b:SetActive(false)
assert(not b:IsActive())
b:SetActive(true)
assert(b:IsActive())

-- Velocities, damping, gravity scale.
b:SetLinearVelocity({2, 3})
local v = b:GetLinearVelocity()
assert(v.x == 2 and v.y == 3)
b:SetAwake(false)
v = b:GetLinearVelocity()
assert(v.x == 0 and v.y == 0 and not b:IsAwake())
b:SetLinearVelocity({1, 0})
assert(b:IsAwake())  -- a non-zero velocity wakes the body
b:SetLinearVelocity({math.huge, 0})
assert(b:GetLinearVelocity().x == 1)
b:SetAngularVelocity(2)
assert(b:GetAngularVelocity() == 2)
b:SetAngularVelocity(0 / 0)
assert(b:GetAngularVelocity() == 2)
s:SetType(0)
s:SetLinearVelocity({5, 5})
s:SetAngularVelocity(5)
assert(s:GetLinearVelocity().x == 0 and s:GetAngularVelocity() == 0)  -- static bodies ignore velocities
b:SetLinearDamping(0.25)
b:SetAngularDamping(0.5)
b:SetLinearDamping(-1)
b:SetAngularDamping(math.huge)
assert(b:GetLinearDamping() == 0.25 and b:GetAngularDamping() == 0.5)
b:SetGravityScale(2)
b:SetGravityScale(0 / 0)
assert(b:GetGravityScale() == 2)

-- Mass.
local m = dynamic({position = {0, 0}})
m:CreateFixture({shape = {type = 2, SetAsBox = {1, 1}}, density = 1})
assert(near(m:GetMass(), f32(4) * f32(1), 1e-3))   -- a 2 x 2 box (plus its skin)
local md = m:GetMassData()
assert(near(md.mass, m:GetMass()) and md.center.x == 0 and near(md.I, m:GetInertia()))
m:SetMassData({mass = 2, center = {1, 0}, I = 3})
md = m:GetMassData()
assert(md.mass == 2 and md.center.x == 1 and near(md.I, 3))
assert(near(m:GetInertia(), 3) and m:GetWorldCenter().x == 1 and m:GetLocalCenter().x == 1)
m:SetMassData({mass = 1, center = {1, 0}, I = 1})  -- inertia about the centre would be 0: refused
assert(m:GetMass() == 2)
m:SetMassData({mass = 0 / 0})
assert(m:GetMass() == 2)
m:ResetMassData()
assert(near(m:GetMass(), 4, 1e-1) and m:GetLocalCenter().x == 0)

-- Forces and impulses: dynamic bodies only.
local k = w:CreateBody({type = 1, active = true, awake = true})
k:ApplyForce({10, 0}, {0, 0})
k:ApplyLinearImpulse({10, 0}, {0, 0})
k:ApplyAngularImpulse(5)
k:ApplyTorque(5)
assert(k:GetLinearVelocity().x == 0 and k:GetAngularVelocity() == 0)
m:SetLinearVelocity({0, 0})
m:ApplyLinearImpulse({m:GetMass(), 0}, m:GetWorldCenter())
assert(near(m:GetLinearVelocity().x, 1))
m:ApplyAngularImpulse(m:GetInertia() * 0)
m:ApplyLinearImpulse({0 / 0, 0}, {0, 0})
m:ApplyForce({math.huge, 0}, {0, 0})
m:ApplyTorque(0 / 0)
m:ApplyAngularImpulse(math.huge)
assert(near(m:GetLinearVelocity().x, 1) and m:GetAngularVelocity() == 0)
m:ApplyTorque(1)
m:ApplyForce({1, 0}, {0, 0})

-- Frames.
local t = w:CreateBody({position = {10, 0}, angle = math.pi / 2, active = true})
local wp = t:GetWorldPoint({1, 0})
assert(near(wp.x, 10) and near(wp.y, 1))
local wv = t:GetWorldVector({1, 0})
assert(near(wv.x, 0) and near(wv.y, 1))
local lp = t:GetLocalPoint({10, 1})
assert(near(lp.x, 1) and near(lp.y, 0))
local lv = t:GetLocalVector({0, 1})
assert(near(lv.x, 1) and near(lv.y, 0))
local spin = dynamic()
spin:SetAngularVelocity(2)
local pv = spin:GetLinearVelocityFromWorldPoint({1, 0})
assert(near(pv.x, 0) and near(pv.y, 2))
pv = spin:GetLinearVelocityFromLocalPoint({0, 1})
assert(near(pv.x, -2) and near(pv.y, 0))

-- Fixtures on the body: destroy refuses another body's fixture and non-fixtures.
local f1 = b:CreateFixture({shape = {type = 0, radius = 1}})
b:DestroyFixture(fixture)  -- other's
assert(fixture.this ~= nil and fixture:GetBody() == other)
b:DestroyFixture(other)
b:DestroyFixture(nil)
b:DestroyFixture(f1)
assert(f1.this == nil)
b:DestroyFixture(f1)
assert(b:CreateFixture({}) == nil and select("#", b:CreateFixture({})) == 0)   -- no shape
assert(b:CreateFixture(nil) == nil)

-- Destroying a body with two fixtures clears every table.
local two = dynamic()
local fa = two:CreateFixture({shape = {type = 0, radius = 1}})
local fb = two:CreateFixture({shape = {type = 2, SetAsBox = {1, 1}}})
w:DestroyBody(two)
assert(two.this == nil and fa.this == nil and fb.this == nil)
w:Release()
assert(b.this == nil and fixture.this == nil)
