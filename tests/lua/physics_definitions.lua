-- Definition tables, valid and broken: broken ones give no object (or the reader's error) and never abort.

local physics = package.preload.physics()
local w = physics.createWorld()
local body = w:CreateBody({type = 2, active = true, awake = true})

-- {fixture definition, creates a fixture?, expected shape type}
local cases = {
    {{shape = {type = 0, radius = 1}}, true, 0},
    {{shape = {radius = 1}}, true, 0},                       -- no "type": a circle
    {{shape = {type = 0, radius = -1}}, false},
    {{shape = {type = 0, radius = 0 / 0}}, false},
    {{shape = {type = 1, Set = {{0, 0}, {1, 0}}}}, true, 1},
    {{shape = {type = 1}}, false},                            -- an edge without "Set"
    {{shape = {type = 1, Set = {{0, 0}, {math.huge, 0}}}}, false},
    {{shape = {type = 2, SetAsBox = {2, 1}}, density = 1}, true, 2},
    {{shape = {type = 2, SetAsBox = {0, 0}}, density = 1}, false},
    {{shape = {type = 2, SetAsBox = {0, 0}}}, false},
    {{shape = {type = 2, SetAsBox = {-1, 1}}}, false},
    {{shape = {type = 2, Set = {{0, 0}, {1, 0}, {0, 1}}}}, true, 2},
    {{shape = {type = 2, Set = {{0, 0}, {1, 0}}}}, false},
    {{shape = {type = 2, Set = {{0, 0}, {1, 0}, {2, 0}, {3, 0}}}}, false},          -- collinear
    {{shape = {type = 2, Set = {{0, 0}, {1, 0}, {1.001, 0.001}}}}, false},          -- welded to two points
    {{shape = {type = 2, Set = {{0,0},{1,0},{2,0.5},{3,2},{2,3},{1,3},{0,2},{-1,1},{-0.5,0.2}}}}, false},
    {{shape = {type = 2, Set = {{0, 0}, {1, 0}}, SetAsBox = {1, 1}}}, true, 2},   -- the later key wins
    {{shape = {type = 2, SetAsBoxCenterAngle = {1, 1, {3, 3}, 0.5}}}, true, 2},
    {{shape = {type = 2}}, false},
    {{shape = {type = 3, CreateLoop = {{0, 0}, {1, 0}, {1, 1}}}}, true, 3},
    {{shape = {type = 3, CreateLoop = {{0, 0}, {1, 0}}}}, false},
    {{shape = {type = 3, CreateChain = {{0, 0}, {1, 0}}}}, true, 3},
    {{shape = {type = 3, CreateChain = {{0, 0}}}}, false},
    {{shape = {type = 3, CreateChain = {{0, 0}, {0.004, 0}, {1, 0}}}}, false},
    {{shape = {type = 3, CreateLoop = {{0, 0}, {1, 0}, {1, 1}}, CreateChain = {{0, 0}, {2, 0}}}}, true, 3},
    {{shape = {type = 3}}, false},
    {{shape = {type = 9, radius = 1}}, false},
    {{}, false},
    {{shape = "circle"}, true, 0},       -- a string indexes as a table without keys: a circle of radius 0
    {{shape = {type = 0, radius = 1}, density = -1}, false},
    {{shape = {type = 0, radius = 1}, friction = -1}, false},
    {{shape = {type = 0, radius = 1}, restitution = 0 / 0}, false},
    {7, false},
}
for i, case in ipairs(cases) do
    local f = body:CreateFixture(case[1])
    assert((f ~= nil) == case[2], "case " .. i)
    if f then assert(f:GetType() == case[3], "case " .. i) end
end
local chainBoth = body:CreateFixture(cases[25][1])
assert(chainBoth:GetAABB(0).upperBound.x > 1.9)  -- the chain, not the loop

-- A missing positional entry raises "read_table_func failed.", and nothing leaks (the sanitizer run checks).
local raising = {
    {shape = {type = 2, SetAsBox = {2}}},
    {shape = {type = 1, Set = {{0, 0}}}},
    {shape = {type = 2, SetAsBoxCenterAngle = {1, 1, {0, 0}}}},
    {shape = {type = 3, CreateLoop = {{0, 0}, {1, 0}, {1, 1}}, CreateChain = {{0, 0}, {2, 0}}}, filter = setmetatable({}, {__index = function() error("boom") end})},
    {shape = {type = 3, CreateLoop = setmetatable({{0, 0}, {1, 0}}, {__index = function() error("in a point list") end})}},
}
for i, def in ipairs(raising) do
    local ok, message = pcall(body.CreateFixture, body, def)
    assert(not ok, "raising " .. i)
    if i <= 3 then assert(message:find("read_table_func failed.", 1, true), message) end
end
local ok = pcall(body.CreateFixture, body, {shape = 5})
assert(not ok)  -- a number where a shape belongs: Lua's own indexing error

-- Body definitions: the absent-key rule against Box2D's defaults.
local b = w:CreateBody({type = 2})
assert(not b:IsActive() and not b:IsSleepingAllowed() and not b:IsAwake() and b:GetGravityScale() == 0)
local d = w:CreateBody(nil)
assert(d:GetType() == 0 and d:IsActive() and d:GetGravityScale() == 1)
-- Static bodies keep an awake flag as Box2D 2.3 did: the defaults' awake, then SetAwake, and what woke bodies.
assert(d:IsAwake(), "a static body of the defaults is awake")
local s = w:CreateBody({type = 0})
assert(not s:IsAwake(), "an absent awake key reads false")
s:SetAwake(true) assert(s:IsAwake())
s:SetAwake(false) assert(not s:IsAwake())
s:SetType(0) assert(not s:IsAwake(), "the same type is no change")
s:SetSleepingAllowed(false) assert(s:IsAwake(), "disallowing sleep wakes")
local asleep = w:CreateBody({type = 2})
assert(not asleep:IsAwake())
asleep:SetType(0) assert(asleep:IsAwake(), "a change of type wakes")
local p1 = w:CreateBody({position = {10, 20}}):GetPos()
local p2 = w:CreateBody({position = {x = 10, y = 20}}):GetPos()
assert(p1.x == p2.x and p1.y == p2.y and p1.x == 10 and p1.y == 20)
local full = w:CreateBody({type = 1, position = {1, 2}, angle = 0.5, linearVelocity = {3, 4}, angularVelocity = 0.25,
    linearDamping = 0.5, angularDamping = 0.125, allowSleep = true, awake = true, fixedRotation = true,
    bullet = true, active = true, gravityScale = 3})
assert(full:GetType() == 1 and full:GetLinearVelocity().y == 4 and full:GetAngularVelocity() == 0.25)
assert(full:GetLinearDamping() == 0.5 and full:GetAngularDamping() == 0.125 and full:IsFixedRotation())
assert(full:IsBullet() and full:IsAwake() and full:IsSleepingAllowed() and full:GetGravityScale() == 3)
local indexed = w:CreateBody(setmetatable({}, {__index = {type = 2, active = true}}))
assert(indexed:GetType() == 2 and indexed:IsActive())  -- keys are read with ordinary indexing
assert(not pcall(w.CreateBody, w, setmetatable({}, {__index = function() error("boom") end})))

-- Fixture definitions: absent friction is 0, filters as read.
local f = body:CreateFixture({shape = {type = 0, radius = 1}})
assert(f:GetFriction() == 0 and f:GetFilterData().maskBits == 65535)
f = body:CreateFixture({shape = {type = 0, radius = 1}, filter = {}, isSensor = 1, restitution = 0.5})
assert(f:GetFilterData().categoryBits == 0 and f:GetFilterData().maskBits == 0 and f:IsSensor())
assert(f:GetRestitution() == 0.5)
w:Release()
