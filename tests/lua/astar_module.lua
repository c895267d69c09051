-- astar inside a full script state: clearance by unit size, the exact target point, the closest-cell search,
-- shortcuts, clearance growth, and every method with wrong arguments, an unused world and a released one.

local astar = package.preload.astar()
assert(type(astar.createWorld) == "function")
local nan = 0 / 0

local function points(w, unit)
    local out, i = {}, 1
    while w:HasPathPos(unit, i) do
        local x, y = w:GetPathPos(unit, i)
        out[#out + 1] = x .. "," .. y
        i = i + 1
    end
    return table.concat(out, " ")
end

-- A fresh world lets every size below 16843009 pass.
local w = astar.createWorld()
assert(getmetatable(w).__name == "astar")
w:Init(7, 3, 2, 1.0, 0)
assert(w:GetWalkabilityPoint(0.5, 0.5, 16843008) and not w:GetWalkabilityPoint(0.5, 0.5, 16843009))
assert(not w:GetWalkabilityPoint(7.5, 0.5, 0) and not w:GetWalkabilityPoint(nan, 0.5, 0))

-- A wall across the grid with a gap of clearance 1: size 0 passes, size 1 does not.
w:SetWalkability(0, 0, 7, 3, 3, 0)
w:SetWalkability(3, 0, 4, 3, 0, 0)
w:SetWalkabilityPoint(3.5, 1.5, 1, 0)
assert(w:GetWalkability(0, 0, 3, 3, 2) and not w:GetWalkability(0, 0, 4, 3, 0) and w:GetWalkability(2, 2, 1, 1, 99))
assert(not w:GetWalkability(-1.5, 0, 3, 3, 0) and not w:GetWalkability(0, 0, 8, 3, 0))
assert(w:Goto(0, {0.5, 1.5}, {6.2, 1.7}, 0))
assert(points(w, 0) == "1.5,1.5 2.5,1.5 3.5,1.5 4.5,1.5 5.5,1.5 6.5,1.5 6.2,1.7", points(w, 0))
local x, y = w:GetTargetPos(0)
assert(x == 6.2 and y == 1.7)
assert(not w:Goto(0, {0.5, 1.5}, {6.5, 1.5}, 1) and not w:HasTargetPos(0) and not w:HasNextPos(0))
assert(not w:Goto(0, {0.5, 1.5}, {3.5, 1.5}, 1))
assert(not w:Goto(0, {0.5, 1.5}, {nan, 1.5}, 0) and not w:Goto(0, {0.5, 1.5}, {9.5, 1.5}, 0))
assert(w:CanGoto({0.5, 1.5}, {6.5, 1.5}, 0) and not w:CanGoto({0.5, 1.5}, {6.5, 1.5}, 1))
assert(not w:CanGoto({0.5, 0.5}, {6.5, 0.5}, 0) and not w:CanGoto({0.5, 0.5}, {nan, 0.5}, 0))
-- GotoCircleArea settles for the closest cell it reaches.
assert(w:GotoCircleArea(1, {0.5, 0.5}, {6.5, 1.5}, 1))
assert(points(w, 1) == "1.5,1.5 2.5,1.5", points(w, 1))
assert(not w:GotoCircleArea(1, {3.5, 0.5}, {6.5, 1.5}, 0) and w:HasTargetPos(1))
assert(w:GotoCircleArea(1, {0.5, 0.5}, {0.7, 0.2}, 0) and points(w, 1) == "0.7,0.2")
w:Release()

-- Start and target in one cell: the exact target, or with flag 4 an empty path whose target point is (0, 0).
w = astar.createWorld()
w:Init(4, 4, 1, 1.0, 4)
assert(w:Goto(0, {1.2, 1.3}, {1.7, 1.9}, 0) and w:HasTargetPos(0) and not w:HasNextPos(0))
x, y = w:GetTargetPos(0)
assert(x == 0 and y == 0)
x, y = w:GetNextPos(0, {1.2, 1.3}, 0)
assert(x == 1.2 and y == 1.3)
w:Init(4, 4, 1, 1.0, 0)
assert(w:Goto(0, {1.2, 1.3}, {1.7, 1.9}, 0) and points(w, 0) == "1.7,1.9")
w:Release()

-- Shortcuts along an L-shaped corridor: (0,0) (1,0) (2,0) (2,1) (2,2).
for _, flags in ipairs({0, 2}) do
    w = astar.createWorld()
    w:Init(3, 3, 1, 1.0, flags)
    w:SetWalkability(0, 1, 2, 3, 0, 0)
    assert(w:Goto(0, {0.5, 0.5}, {2.2, 2.8}, 0))
    assert(points(w, 0) == "1.5,0.5 2.5,0.5 2.5,1.5 2.5,2.5 2.2,2.8")
    local handed, cx, cy = {}, 0.5, 0.5
    while w:HasNextPos(0) do
        cx, cy = w:GetNextPos(0, {cx, cy}, 0)
        handed[#handed + 1] = cx .. "," .. cy
    end
    local want = flags == 2 and "2.5,0.5 2.2,2.8" or "1.5,0.5 2.5,0.5 2.5,1.5 2.5,2.5 2.2,2.8"
    assert(table.concat(handed, " ") == want, table.concat(handed, " "))
    x, y = w:GetNextPos(0, {cx, cy}, 0)
    assert(x == 2.2 and y == 2.8)
    w:ResetNextPos(0)
    assert(w:HasNextPos(0))
    w:Reset(0)
    assert(not w:HasNextPos(0) and not w:HasPathPos(0, 1))
    x, y = w:GetPathPos(0, 1)
    assert(x == 0 and y == 0)
    w:Release()
end

-- Clearance growth: rings of an open grid, negation, margin updates, zero and negative cells kept.
w = astar.createWorld()
w:Init(9, 8, 0, 1.0, 0)
w:CalcWalkability(0, false)
assert(w:GetWalkabilityPoint(4.5, 4.5, 16843008))
w:CalcWalkability(3, false)
for cy = 0, 7 do
    for cx = 0, 8 do
        local ring = math.min(cx, cy, 8 - cx, 7 - cy, 3) + 1
        assert(w:GetWalkabilityPoint(cx + 0.5, cy + 0.5, ring - 1) and not w:GetWalkabilityPoint(cx + 0.5, cy + 0.5, ring))
    end
end
w:SetWalkabilityPoint(4.5, 4.5, 0, 2)
assert(not w:GetWalkabilityPoint(4.5, 4.5, 0) and w:GetWalkabilityPoint(5.5, 4.5, 0))
assert(not w:GetWalkabilityPoint(5.5, 4.5, 1) and w:GetWalkabilityPoint(2.5, 4.5, 1))
w:SetWalkability(-1e300, -1e300, 1e300, 1e300, 5, 2 ^ 30)
assert(w:GetWalkabilityPoint(0.5, 0.5, 0) and not w:GetWalkabilityPoint(0.5, 0.5, 1))
w:CalcWalkability(3, true)
assert(not w:GetWalkabilityPoint(4.5, 4.5, 0) and not w:GetWalkability(0, 0, 9, 8, 0) and w:GetWalkability(0, 0, 9, 8, -5))
w:SetWalkabilityPoint(4.5, 4.5, 7, 2)
assert(w:GetWalkabilityPoint(4.5, 4.5, 2) and not w:GetWalkabilityPoint(3.5, 4.5, 0))
w:SetWalkabilityPoint(nan, 0, 1, 3)
local dx, dy = w:DiffTile(0.5, 7.5, 2.5, 0.5)
assert(dx == 2 and dy == -7)
w:Release()

-- Margin boxes from far-away points and ranges (cells up to 2^40 either way) change nothing outside the grid and
-- never reach past its cells.
w = astar.createWorld()
w:Init(20, 20, 1, 1, 0)
for _, v in ipairs({1e12, -1e12, 2 ^ 40, -(2 ^ 40), 2 ^ 31, 2 ^ 53, 1e300, -1e300, 19.5 + 2 ^ 32}) do
    w:SetWalkabilityPoint(v, 0, 0, 1)
    w:SetWalkabilityPoint(0, v, 0, 2 ^ 31 - 1)
    w:SetWalkabilityPoint(v, v, 0, 3)
    w:SetWalkability(v, v, v, v, 0, 2)
    w:SetWalkability(v, 0, 1e300, 20, 0, 2 ^ 31 - 1)
    w:SetWalkability(-1e300, v, v, 1e300, 5, 1)
end
w:SetWalkability(0, 0, 20, 20, 4, 0)
assert(w:GetWalkabilityPoint(10.5, 10.5, 3) and not w:GetWalkabilityPoint(10.5, 10.5, 4))
w:Release()

-- Bad sizes are refused; bad unit indexes and an unused world answer false, (0, 0) or the current point.
w = astar.createWorld()
for _, args in ipairs({{0, 4, 1, 1, 0}, {4, -1, 1, 1, 0}, {4, 4, -2, 1, 0}, {4, 4, 1, 0, 0}, {4, 4, 1, nan, 0},
                       {2 ^ 30, 2 ^ 30, 1, 1, 0}}) do
    w:Init(table.unpack(args))
    assert(not w:Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0) and not w:GetWalkabilityPoint(0.5, 0.5, 0))
    w:CalcWalkability(3, false)
    w:SetWalkability(0, 0, 4, 4, 1, 3)
end
w:Init(3, 3, 1, 1.0, 0)
for _, target in ipairs({w, astar.createWorld()}) do
    for _, unit in ipairs({-1, 1, 2 ^ 31}) do
        assert(not target:Goto(unit, {0.5, 0.5}, {1.5, 1.5}, 0))
        assert(not target:GotoCircleArea(unit, {0.5, 0.5}, {1.5, 1.5}, 0))
        assert(not target:HasNextPos(unit) and not target:HasPathPos(unit, 1) and not target:HasTargetPos(unit))
        x, y = target:GetNextPos(unit, {0.25, 0.75}, 0)
        assert(x == 0.25 and y == 0.75)
        for _, getter in ipairs({"GetTargetPos", "GetPathPos"}) do
            x, y = target[getter](target, unit, 1)
            assert(x == 0 and y == 0)
        end
        target:Reset(unit)
        target:ResetNextPos(unit)
    end
    target:Release()
end

-- Release twice raises; methods of a released world do nothing and return nothing.
w = astar.createWorld()
local box = w.this
w:Release()
assert(w.this == nil)
local ok, message = pcall(w.Release, w)
assert(not ok and message:find("Release getThis failed.", 1, true))
assert(not pcall(w.Release, {this = box}))
assert(select("#", w:Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0)) == 0 and select("#", w:GetNextPos(0, {1, 1}, 0)) == 0)
