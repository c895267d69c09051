-- astar2 inside a full script state: tile-grid paths worked out by hand, walls, line walks, field of view, and
-- every method with wrong arguments, an unused world and a released one.

local astar2 = package.preload.astar2()
assert(type(astar2.createWorld) == "function" and package.loaded.astar2 == nil)
local nan, inf = 0 / 0, math.huge

-- Cell (x, y) of a path as integers, from the centre points of a world of tile size 1.
local function path(w, unit)
    local cells = {}
    for i = 1, w:GetPathLength(unit) do
        local x, y = w:GetPathPos(unit, i)
        cells[#cells + 1] = string.format("%d,%d", math.floor(x), math.floor(y))
    end
    return table.concat(cells, " ")
end

local function world(width, height, diagonalFlags)
    local w = astar2.createWorld()
    w:Init(width, height, 2, 1.0, diagonalFlags)
    return w
end

-- Paths from the heap's tie rules, the diagonal flags, walls and the closest-cell fallback.
local cases = {
    {"orthogonal ties", 3, 3, 1, {}, {}, {0, 0}, {2, 2}, 0, true, "0,1 0,2 1,2 2,2"},
    {"diagonals", 3, 3, 0, {}, {}, {0, 0}, {2, 2}, 0, true, "1,1 2,2"},
    {"one open side", 3, 3, 0, {{1, 0}}, {}, {0, 0}, {1, 1}, 0, true, "1,1"},
    {"both sides", 3, 3, 2, {{1, 0}}, {}, {0, 0}, {1, 1}, 0, true, "0,1 1,1"},
    {"mask", 3, 3, 2, {{1, 0}}, {}, {0, 0}, {1, 1}, 1, true, "1,1"},
    {"leave flag", 3, 1, 0, {}, {{0, 0, 1}}, {0, 0}, {2, 0}, 0, false, ""},
    {"enter flag", 3, 1, 0, {}, {{1, 0, 4}}, {0, 0}, {2, 0}, 0, false, ""},
    {"line-walk flag only", 3, 1, 0, {}, {{0, 0, 4}}, {0, 0}, {2, 0}, 0, true, "1,0 2,0"},
    {"closest cell", 3, 3, 1, {{2, 1}}, {}, {0, 1}, {2, 1}, 0, true, "1,1"},
    {"penalties", 3, 3, 1, {{2, 1}}, {{1, 1, 1}, {2, 0, 2}}, {0, 1}, {2, 1}, 0, true, "1,1 1,2 2,2"},
    {"walled neighbour", 3, 3, 1, {{2, 1}}, {{1, 1, 1}}, {1, 1}, {2, 1}, 0, true, "1,2 2,2"},
}
for _, c in ipairs(cases) do
    local name, width, height, flags, blocked, walls, s, t, mask, found, want = table.unpack(c)
    local w = world(width, height, flags)
    for _, b in ipairs(blocked) do w:SetWalkability(b[1] + 0.5, b[2] + 0.5, 1) end
    for _, b in ipairs(walls) do w:SetBlock(b[1] + 0.5, b[2] + 0.5, b[3]) end
    local ok = w:Goto(1, {s[1] + 0.5, s[2] + 0.5}, {x = t[1] + 0.5, y = t[2] + 0.5}, mask)
    assert(ok == found, name)
    assert(path(w, 1) == want, name .. ": " .. path(w, 1))
    assert(w:HasTargetPos(1) == found and w:HasNextPos(1) == found, name)
    w:Release()
end

-- Walking a path point by point.
local w = world(5, 2, 0)
assert(w:Goto(0, {0.5, 0.5}, {3.5, 0.5}, 0))
assert(w:HasPathPos(0, 3) and not w:HasPathPos(0, 4) and w:GetPathLength(0) == 3)
local x, y = w:GetDestPos(0)
assert(x == 3.5 and y == 0.5)
x, y = w:GetTargetPos(0)
assert(x == 3.5 and y == 0.5)
for i = 1, 3 do
    x, y = w:GetNextPos(0)
    assert(x == i + 0.5 and y == 0.5)
end
assert(not w:HasNextPos(0))
x, y = w:GetNextPos(0)
assert(x == 0 and y == 0)
w:ResetNextPos(0)
assert(w:HasNextPos(0) and select(1, w:GetNextPos(0)) == 1.5)
x, y = w:GetPathPos(0, 0)
assert(x == 0 and y == 0)
x, y = w:GetPathPos(0, 4)
assert(x == 0 and y == 0)
w:Reset(0)
assert(not w:HasTargetPos(0) and not w:HasNextPos(0) and not w:HasPathPos(0, 1))
x, y = w:GetDestPos(0)
assert(x == 0 and y == 0)
-- Start and target in one cell: the centre; a start off the grid leaves the unit as it was.
assert(w:Goto(1, {4.2, 1.9}, {4.9, 1.1}, 0))
assert(w:GetPathLength(1) == 1 and select(2, w:GetTargetPos(1)) == 1.5)
assert(not w:Goto(1, {-1.5, 0.5}, {1.5, 0.5}, 0) and w:HasTargetPos(1) and w:GetPathLength(1) == 1)
assert(not w:Goto(1, {nan, 0.5}, {1.5, 0.5}, 0) and not w:Goto(1, {0.5, 0.5}, {inf, 0.5}, 0))
assert(w:GetPathLength(1) == 1)
-- Blocked target: no cell is closer than the start.
w:SetWalkability(1.5, 0.5, 4)
w:SetWalkability(0.5, 1.5, 4)
w:SetWalkability(1.5, 1.5, 4)
assert(not w:Goto(1, {0.5, 0.5}, {3.5, 0.5}, 0) and not w:HasTargetPos(1) and w:GetPathLength(1) == 0)
assert(w:Goto(1, {0.5, 0.5}, {3.5, 0.5}, 4))

-- Cells: bit masks set and cleared, walls, single steps.
assert(w:GetWalkability(1.5, 0.5) == 4 and not w:CanWalkability(1.5, 0.5, 0) and w:CanWalkability(1.5, 0.5, 4))
w:SetWalkability(1.5, 0.5, 3)
assert(w:GetWalkability(1.5, 0.5) == 7)
w:SetWalkability(1.5, 0.5, -6)
assert(w:GetWalkability(1.5, 0.5) == 1)
w:SetWalkability(1.5, 0.5, -1)
assert(w:GetWalkability(9, 9) == 0 and not w:CanWalkability(9, 9, -1) and w:GetWalkability(nan, 0) == 0)
w:SetBlock(2.5, 0.5, 1 | 8)
assert(w:GetBlock(2.5, 0.5) == 9 and w:GetBlock(-3, 0) == 0)
assert(not w:CanWalkabilityTo(2.5, 0.5, 3.5, 0.5, 0) and w:CanWalkabilityTo(1.5, 0.5, 2.5, 0.5, 0))
assert(not w:CanWalkabilityTo(2.5, 0.5, 9.5, 0.5, 0) and not w:CanWalkabilityTo(nan, 0, 0, 0, 0))
w:SetBlock(2.5, 0.5, 0)
local dx, dy = w:DiffTile(0.5, 0.5, 3.9, -0.5)
assert(dx == 3 and dy == 0 and math.type(dx) == "integer")
dx, dy = w:DiffTile(0, 0, nan, 1)
assert(dx == 0 and dy == 0)
w:Release()

-- Line walks: lists, sight, walking and throwing.
w = world(6, 4, 0)
local list = w:Raylist(0, 0, 3, 1)
assert(table.concat(list, ",") == "1,0,2,1,3,1")
assert(#w:Raylist(2, 2, 2, 2) == 0 and table.concat(w:Raylist(3, 1, 9, 1), ",") == "4,1,5,1")
assert(table.concat(w:Gotolist(0.5, 0.5, 3.5, 1.5), ",") == "1,0,2,1,3,1")
assert(w:Gotolist(0.2, 0.2, 0.7, 0.9) == nil and select("#", w:Gotolist(0.2, 0.2, 0.7, 0.9)) == 0)
assert(w:Gotolist(0.5, 0.5, nan, 1) == nil)
assert(not pcall(w.Raylist, w, 0, 0, 1.5, 1) and not pcall(w.Raylist, w, 0, 0, 1) and not pcall(w.Gotolist, w, 0, 0, "x", 1))
w:SetVisibility(3.5, 1.5, 1)
assert(w:Raycast(0, 1, 3, 1) and not w:Raycast(0, 1, 5, 1))
assert(w:CanVisible(0.5, 1.5, 3.5, 1.5) and not w:CanVisible(0.5, 1.5, 5.5, 1.5) and not w:CanVisible(0.5, 1.5, nan, 1))
w:SetWalkability(3.5, 1.5, 2)
assert(not w:Raywalk(0, 1, 3, 1, 0) and w:Raythrow(0, 1, 3, 1, 0) and w:Raywalk(0, 1, 3, 1, 2))
assert(not w:CanGoto({0.5, 1.5}, {3.5, 1.5}, 0) and w:CanGoto({0.5, 1.5}, {3.5, 1.5}, 2))
assert(w:CanGoto({0.5, 1.5}, {0.9, 1.1}, 0) and not w:CanGoto({0.5, 1.5}, {1e300, 1.5}, 0))
assert(not w:CanGoto({0.5, 1.5}, {nan, 1.5}, 0) and not w:CanGoto({-inf, 1.5}, {0.5, 1.5}, 0))
w:SetBlock(1.5, 1.5, 4)
assert(not w:Raywalk(0, 1, 2, 1, 0) and not w:CanGoto({0.5, 1.5}, {2.5, 1.5}, 0))
w:Release()

-- Field of view around a pillar: behind it the row and, at the edge of the radius, the cells beside the row stay dark.
w = world(7, 7, 0)
w:SetVisibility(4.5, 3.5, 1)
w:ComputeLOS(3, 3, 3, 0)
local dark = {}
for cy = 0, 6 do
    for cx = 0, 6 do
        if not w:LOS(cx, cy) then dark[#dark + 1] = cx .. "," .. cy end
    end
end
assert(table.concat(dark, " ") == "6,2 5,3 6,3 6,4", table.concat(dark, " "))
w:ComputeLOS(3, 3, 3, 1)
assert(w:LOS(6, 3))
w:ComputeLOS(3, 3, 0, 0)
assert(w:LOS(3, 3) and not w:LOS(3, 4))
w:ComputeLOS(-1, 3, 5, 0)
assert(not w:LOS(3, 3) and not w:LOS(-1, 3) and not w:LOS(7, 0))
w:ComputeLOS(3, 3, 2 ^ 30, 0)
assert(w:LOS(0, 0) and not w:LOS(6, 3))
w:Release()

-- Bad sizes are refused and leave an empty, usable world.
w = astar2.createWorld()
for _, args in ipairs({{0, 4, 1, 1, 0}, {4, -4, 1, 1, 0}, {4, 4, -1, 1, 0}, {4, 4, 1, 0, 0}, {4, 4, 1, nan, 0},
                       {4, 4, 1, -1, 0}, {2 ^ 40, 2 ^ 40, 1, 1, 0}, {4, 4, 2 ^ 33, 1, 0}}) do
    w:Init(table.unpack(args))
    assert(not w:Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0) and w:GetPathLength(0) == 0 and w:GetWalkability(0.5, 0.5) == 0)
end
w:Init(4, 4, 1, 1, 0)
assert(w:Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0))

-- Bad unit indexes answer false, 0 or (0, 0); an unused world answers the same.
for _, target in ipairs({w, astar2.createWorld()}) do
    for _, unit in ipairs({-1, 1, 2 ^ 31, 2 ^ 32 + 1}) do
        assert(not target:Goto(unit, {0.5, 0.5}, {1.5, 1.5}, 0))
        assert(not target:HasNextPos(unit) and not target:HasPathPos(unit, 1) and not target:HasTargetPos(unit))
        assert(target:GetPathLength(unit) == 0)
        for _, getter in ipairs({"GetNextPos", "GetDestPos", "GetTargetPos", "GetPathPos"}) do
            local px, py = target[getter](target, unit, 1)
            assert(px == 0 and py == 0, getter)
        end
        target:Reset(unit)
        target:ResetNextPos(unit)
    end
    target:ComputeLOS(0, 0, 5, 0)
    target:SetWalkability(0.5, 0.5, 1)
    target:SetVisibility(0.5, 0.5, 1)
    target:SetBlock(0.5, 0.5, 1)
    assert(target:Gotolist(0.5, 0.5, 2.5, 2.5) ~= nil or target ~= w)
    target:Release()
end

-- Release: `this` goes from the table, a second Release raises, every other method does nothing.
w = astar2.createWorld()
local box = w.this
assert(type(box) == "userdata" and getmetatable(w).__name == "astar2" and getmetatable(w).__index == getmetatable(w))
w:Init(2, 2, 1, 1, 0)
w:Release()
assert(w.this == nil)
local ok, message = pcall(w.Release, w)
assert(not ok and message:find("Release getThis failed.", 1, true))
ok, message = pcall(w.Release, {this = box})
assert(not ok and message:find("Release getThis failed.", 1, true))
assert(w:Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0) == nil and select("#", w:GetNextPos(0)) == 0)
assert(select("#", w.Raylist({this = box}, 0, 0, 1, 1)) == 0)
