-- AABB queries that stop or go on by the handler's result, and ray casts with their points, normals and fractions.

local physics = package.preload.physics()
local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-5) end

local w = physics.createWorld()
-- Three circles of radius 0.5 on the x axis at 2, 5 and 8, a box (half size 0.5) at 11, and a far circle.
local fixtures = {}
for i, x in ipairs({2, 5, 8}) do
    local b = w:CreateBody({position = {x, 0}, active = true})
    fixtures[i] = b:CreateFixture({shape = {type = 0, radius = 0.5}})
end
local boxBody = w:CreateBody({position = {11, 0}, active = true})
fixtures[4] = boxBody:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}})
local far = w:CreateBody({position = {50, 50}, active = true})
far:CreateFixture({shape = {type = 0, radius = 0.5}})
local index = {}
for i, f in ipairs(fixtures) do index[f] = i end

-- Queries: the handler's truth decides whether the query goes on.
local function query(result, box)
    local seen = {}
    w:QueryAABB({ReportFixture = function(self, f)
        assert(self ~= nil and index[f], "a fixture outside the box")
        seen[#seen + 1] = f
        if type(result) == "function" then return result(#seen) end
        return result
    end}, box or {{0, -1}, {12, 1}})
    return #seen
end
assert(query(true) == 4)                                 -- every overlapping fixture, the far one not
assert(query(nil) == 1 and query(false) == 1)            -- no result or false: stop after the first
assert(query(0) == 4 and query("") == 4)                 -- Lua truth: 0 and "" go on
assert(query(function(n) return n < 2 end) == 2)
assert(query(true, {lowerBound = {4, -1}, upperBound = {6, 1}}) == 1)
assert(query(true, {{20, 20}, {30, 30}}) == 0)
local calls = 0
w:QueryAABB({ReportFixture = 5}, {{0, -1}, {12, 1}})     -- not a function: stops, no call
w:QueryAABB("text", {{0, -1}, {12, 1}})
w:QueryAABB({ReportFixture = function() calls = calls + 1; error("in a query") end}, {{0, -1}, {12, 1}})
assert(calls == 1)

-- Ray casts from (0, 0) to (20, 0): hits at x = 1.5, 4.5, 7.5 and 10.5, fractions of the ray's length, normals
-- against the ray.
local expected = {{1.5, 0.075}, {4.5, 0.225}, {7.5, 0.375}, {10.5, 0.525}}
local function cast(decide)
    local hits = {}
    w:RayCast({ReportFixture = function(self, f, point, normal, fraction)
        local i = index[f]
        assert(i, "a fixture off the ray")
        assert(near(point.x, expected[i][1]) and near(point.y, 0), "point " .. i)
        assert(near(normal.x, -1) and near(normal.y, 0), "normal " .. i)
        assert(near(fraction, expected[i][2]), "fraction " .. i)
        hits[#hits + 1] = i
        return decide(i, fraction)
    end}, {0, 0}, {20, 0})
    return hits
end
-- 1 goes on unclipped: every fixture on the ray.
local all = cast(function() return 1 end)
table.sort(all)
assert(#all == 4 and all[1] == 1 and all[4] == 4)
-- The fraction clips the ray: the closest hit is reported last.
local clipped = cast(function(i, fraction) return fraction end)
assert(clipped[#clipped] == 1)
-- -1 skips a fixture: clipping to the others ends at the second.
local accepted = {}
cast(function(i, fraction)
    if i == 1 then return -1 end
    accepted[#accepted + 1] = i
    return fraction
end)
assert(accepted[#accepted] == 2)
-- 0 ends the cast at the first report.
assert(#cast(function() return 0 end) == 1)
-- A non-number, an error, or no handler reads as 0: one report.
assert(#cast(function() return "x" end) == 1)
local n = 0
w:RayCast({ReportFixture = function() n = n + 1; error("in a ray cast") end}, {0, 0}, {20, 0})
assert(n == 1)
w:RayCast({}, {0, 0}, {20, 0})
w:RayCast(nil, {0, 0}, {20, 0})

-- A ray from y = -5 down onto the box: it meets the face at y = -0.5, whose normal is (0, -1).
do
    local hit
    w:RayCast({ReportFixture = function(self, f, point, normal, fraction)
        hit = {f = f, point = point, normal = normal, fraction = fraction}
        return fraction
    end}, {11, -5}, {11, 5})
    assert(hit.f == fixtures[4] and near(hit.point.x, 11) and near(hit.point.y, -0.5))
    assert(near(hit.normal.x, 0) and near(hit.normal.y, -1) and near(hit.fraction, 0.45))
end
w:Release()
