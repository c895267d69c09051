-- grid: the spatial index in a script: query tables on a hand-made scene, strict arguments, anchored objects,
-- objects of one grid at a time, Release.
local grid = package.preload.grid()

local function same(t, want, what)
  for k, v in pairs(t) do assert(want[k] == v, what .. ": unexpected " .. tostring(k) .. " = " .. tostring(v)) end
  for k, v in pairs(want) do assert(t[k] == v, what .. ": missing " .. tostring(k) .. " = " .. tostring(v)) end
end

local g = grid.createWorld()
assert(getmetatable(g).__name == "grid" and getmetatable(g).__index == getmetatable(g))
-- Before Init every query answers an empty table.
same(g:QueryObjects(nil, 5, 5, 100, 0, 0), {}, "before Init")
same(g:QueryNearestObjectsAABB(nil, 5, 5, 100, 0, 0), {}, "AABB before Init")
local early = g:SetObject(nil, 99, 5, 5, 1)
same(g:QueryNearestObjects(nil, 5, 5, 10, 0, 0), {}, "an object set before Init covers no cells")

-- 100 x 100 in cells of 10; A, B, C around (20, 20) at squared distance 50, D at the origin, E and F tall boxes.
g:Init(100, 100, 10)
local a = g:SetObject(nil, 1, 15, 15, 2, 0, 0, 1)
local b = g:SetObject(nil, 2, 25, 15, 2, 0, 0, 2)
local c = g:SetObject(nil, 3, 15, 25, 1, 0, 0, 3)
local d = g:SetObject(nil, 4, 0, 0, 0)
local e = g:SetObject(nil, 5, 50, 50, 5, 20, 0, 4)
local f = g:SetObject(nil, 6, 52, 50, 5, 25, 3, 4)
assert(type(a) == "userdata" and getmetatable(a).__name == "GridObject")
assert(g:SetObject(a, 1, 15, 15, 2, 0, 0, 1) == a, "SetObject returns the object it was given")

same(g:QueryObjects(nil, 20, 20, 6, 0, 0), {[1] = 50, [2] = 50}, "circle")
same(g:QueryObjects(nil, 20, 20, 8, 0, 0), {[1] = 50, [2] = 50, [3] = 50}, "wider circle")
same(g:QueryObjects(a, 20, 20, 8, 2, 0), {[2] = 50, [3] = 50}, "skip and require")
same(g:QueryObjects(nil, 20, 20, 8, 0, 1), {[2] = 50}, "exclude")
same(g:QueryObjects(nil, 1, 1, 5, 0, 0), {[4] = 2}, "the object in cell (0, 0) is linked")
same(g:QueryNearestObjects(nil, 20, 20, 8, 0, 0), {[1] = 50}, "nearest: first met on ties")
same(g:QueryNearestObjects("not an object", 20, 20, 8, 0, 0), {[1] = 50}, "any other skip value skips nothing")
same(g:QueryNearestObjectsPriority(nil, 20, 20, 8, 3, 2, 1), {[3] = 50}, "priority class 1")
same(g:QueryNearestObjectsPriority(nil, 20, 20, 8, 4, 2, 1), {[2] = 50}, "priority class 2")
same(g:QueryNearestObjectsPriority(nil, 20, 20, 8, 0, 8, 8), {[1] = 50}, "mask1 0 puts everyone in class 1")
same(g:QueryNearestObjectsSector(nil, 20, 20, 8, 0, -10, -10, 0, 0, 0), {[1] = 50}, "sector up-left")
same(g:QueryNearestObjectsSector(nil, 20, 20, 8, 10, 0, 0, -10, 0, 0), {[2] = 50}, "sector up-right")
same(g:QueryNearestObjectsAABB(nil, 50, 60, 0, 0, 0), {[6] = 75}, "box with the larger top")
same(g:QueryNearestObjectsAABB(f, 50, 60, 0, 0, 0), {[5] = 70}, "box, F skipped")
same(g:QueryNearestObjectsAABB(nil, 57, 60, 0, 0, 0), {}, "right edge is outside")
same(g:QueryNearestObjectsAABB(nil, 57, 60, 1, 0, 0), {[6] = 75}, "grown box")
same(g:QueryNearestObjectsAABB(nil, 50, 75, 0, 0, 0), {}, "upper edge is outside")
same(g:QueryNearestObjectsAABB(nil, 500, 60, 10, 0, 0), {}, "beyond the last cell")

-- Numbers are read strictly.
local strict = {
  function() g:SetObject(nil, 1.5, 0, 0, 1) end, function() g:SetObject(nil, 1, "x", 0, 1) end,
  function() g:SetObject(nil, 1, 0, 0) end, function() g:SetObject(nil, 1, 0, 0, 1, 0, 0, 0.5) end,
  function() g:SetObject({}, 1, 0, 0, 1) end, function() g:SetObject(io.stdout, 1, 0, 0, 1) end,
  function() g:RemoveObject(5) end, function() g:QueryObjects(nil, 1, 1, 1, 0) end,
  function() g:QueryNearestObjectsPriority(nil, 1, 1, 1, 0, 0) end,
  function() g:QueryNearestObjectsSector(nil, 1, 1, 1, 1, 1, 1, nil, 0, 0) end,
}
for i, call in ipairs(strict) do assert(not pcall(call), "strict read " .. i .. " should raise") end

-- A linked object is anchored: the script may drop every reference without the grid pointing at freed memory.
local seen = setmetatable({}, {__mode = "k"})
do
  local dropped = g:SetObject(nil, 7, 75, 75, 3, 0, 0, 8)
  seen[dropped] = true
end
collectgarbage() collectgarbage()
assert(next(seen) ~= nil, "a linked object stays alive")
same(g:QueryObjects(nil, 75, 75, 1, 8, 0), {[7] = 0}, "the dropped object is still found")
local kept = next(seen)
g:RemoveObject(kept)
kept = nil
collectgarbage() collectgarbage()
assert(next(seen) == nil, "an unlinked object is the script's again")
same(g:QueryObjects(nil, 75, 75, 1, 8, 0), {}, "removed")

-- An object belongs to one grid: another grid's RemoveObject leaves it, its SetObject takes it over.
local h = grid.createWorld()
h:Init(100, 100, 10)
h:RemoveObject(a)
same(g:QueryObjects(nil, 15, 15, 1, 0, 0), {[1] = 0}, "still in g")
h:SetObject(a, 1, 15, 15, 2, 0, 0, 1)
same(g:QueryObjects(nil, 15, 15, 1, 0, 0), {}, "moved out of g")
same(h:QueryObjects(nil, 15, 15, 1, 0, 0), {[1] = 0}, "moved into h")

-- Bad sizes leave a grid without cells.
h:Init(100, 100, 0)
same(h:QueryObjects(nil, 15, 15, 100, 0, 0), {}, "cell size 0")
h:Init(0 / 0, 100, 10)
same(h:QueryNearestObjectsAABB(nil, 1, 1, 1, 0, 0), {}, "NaN width")

-- Reset unlinks everything; Release clears the objects' `this` and then refuses.
g:Reset()
same(g:QueryObjects(nil, 50, 50, 100, 0, 0), {}, "after Reset")
g:SetObject(b, 2, 25, 15, 2)
g:Release()
assert(g.this == nil)
assert(g:QueryObjects(nil, 1, 1, 1, 0, 0) == nil, "a released grid does nothing")
local ok, message = pcall(g.Release, g)
assert(not ok and message:find("Release getThis failed.", 1, true), tostring(message))
ok, message = pcall(h.Release, {})
assert(not ok and message:find("Release getThis failed.", 1, true), tostring(message))
h:Init(100, 100, 10)
h:SetObject(b, 2, 25, 15, 2)  -- b left the released grid with every link
same(h:QueryObjects(nil, 25, 15, 1, 0, 0), {[2] = 0}, "b in h")
-- h is never released: the state frees it when it closes.
