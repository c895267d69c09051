-- Fixture methods with good and wrong arguments, and the edge cases of fixtures.

local physics = package.preload.physics()
local w = physics.createWorld()
local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-5) end
local body = w:CreateBody({type = 2, active = true, awake = true, position = {10, 0}})
local f = body:CreateFixture({shape = {type = 2, SetAsBox = {1, 2}}, density = 1, friction = 0.5})

local methods = {}
for name, fn in pairs(getmetatable(f)) do
    if type(fn) == "function" then methods[#methods + 1] = name end
end
assert(#methods == 17, #methods)
local gone = body:CreateFixture({shape = {type = 0, radius = 1}})
local goneBox = rawget(gone, "this")
body:DestroyFixture(gone)
for _, name in ipairs(methods) do
    for _, wrong in ipairs({{}, w, body, gone, {this = goneBox}, {this = rawget(body, "this")}}) do
        local results = table.pack(pcall(f[name], wrong, 1, 2))
        assert(results[1] and results.n == 1, name)
    end
end

assert(f:GetType() == 2 and f:GetBody() == body)
assert(f:TestPoint({10.5, 1.5}) and not f:TestPoint({12, 0}) and not f:TestPoint({0, 0}))
f:SetSensor(true)
assert(f:IsSensor())
f:SetSensor(false)
assert(not f:IsSensor())

local filter = f:GetFilterData()
assert(filter.categoryBits == 1 and filter.maskBits == 65535 and filter.groupIndex == 0)
f:SetFilterData({categoryBits = 65537, maskBits = 6, groupIndex = -1})
filter = f:GetFilterData()
assert(filter.categoryBits == 1 and filter.maskBits == 6 and filter.groupIndex == -1)
f:SetFilterData({})
filter = f:GetFilterData()
assert(filter.categoryBits == 0 and filter.maskBits == 0 and filter.groupIndex == 0)
f:SetFilterData(5)
filter = f:GetFilterData()
assert(filter.categoryBits == 1 and filter.maskBits == 65535 and filter.groupIndex == 0)

local md = f:GetMassData()
assert(near(md.mass, 8, 0.1) and md.center.x == 0 and md.center.y == 0)
local mass = body:GetMass()
f:SetDensity(2)
assert(f:GetDensity() == 2 and body:GetMass() == mass)  -- the body's mass follows only after ResetMassData
body:ResetMassData()
assert(near(body:GetMass(), 2 * mass))
f:SetDensity(-1)
f:SetDensity(0 / 0)
assert(f:GetDensity() == 2)
-- A density or a shape whose mass overflows a float would leave Box2D a body it cannot reset: refused.
f:SetDensity(1e38)
assert(f:GetDensity() == 2)
assert(body:CreateFixture({shape = {type = 0, radius = 1e30, pos = {0.004, 0.5}}, density = 0.25}) == nil)
body:ResetMassData()
body:SetFixedRotation(true)
body:SetFixedRotation(false)
assert(near(body:GetMass(), 2 * mass))
f:SetFriction(0.25)
f:SetFriction(-1)
assert(f:GetFriction() == 0.25)
f:SetRestitution(0.75)
f:SetRestitution(math.huge)
assert(f:GetRestitution() == 0.75)

-- AABBs: child 0 of the box; nothing for other children or while the body is inactive.
local box = f:GetAABB(0)
assert(near(box.lowerBound.x, 9 - 0.01) and near(box.upperBound.y, 2 + 0.01))
assert(f:GetAABB(1) == nil and f:GetAABB(-1) == nil and select("#", f:GetAABB(1)) == 0)
body:SetActive(false)
assert(f:GetAABB(0) == nil)
body:SetActive(true)
local chain = body:CreateFixture({shape = {type = 3, CreateChain = {{0, 0}, {1, 0}, {2, 1}}}})
assert(chain:GetType() == 3 and chain:GetAABB(1) ~= nil and chain:GetAABB(2) == nil)

-- Ghost vertices: chains only.
chain:SetPrevVertex({-5, 0})
chain:SetNextVertex({5, 5})
chain:SetNextVertex({0 / 0, 0})
local circle = body:CreateFixture({shape = {type = 0, radius = 1, pos = {1, 0}}})
circle:SetPrevVertex({1, 1})
assert(circle:GetType() == 0 and circle:TestPoint({11.5, 0}))

w:Release()
assert(f.this == nil and chain.this == nil and circle.this == nil and f:GetType() == nil)
