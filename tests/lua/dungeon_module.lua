-- dungeon: the random stream, grids and their checks, maps, distances, corridors, rotations and byte strings.
local dungeon = package.preload.dungeon()

local function same(t, want, what)
  for k, v in pairs(t) do assert(want[k] == v, what .. ": unexpected " .. tostring(k) .. " = " .. tostring(v)) end
  for k, v in pairs(want) do assert(t[k] == v, what .. ": missing " .. tostring(k) .. " = " .. tostring(v)) end
end
local function raises(fn, text, what)
  local ok, message = pcall(fn)
  assert(not ok, what .. " should raise")
  assert(tostring(message):find(text, 1, true), what .. ": " .. tostring(message))
end

-- Before init there is no map.
same(dungeon.getMap(), {}, "map before init")

-- The stream: rand(0, 9) is RandomBelow(10) of the seeded stream; only the seed's low 32 bits count.
for _, seed in ipairs{1, 1 + (1 << 32)} do
  dungeon.srand(seed)
  local draws = {}
  for i = 1, 8 do draws[i] = dungeon.rand(0, 9) end
  assert(table.concat(draws, ",") == "6,1,1,8,2,7,6,5", table.concat(draws, ","))
end
assert(dungeon.rand(5, 5) == 5 and dungeon.rand(7, 3) == 7)
raises(function() dungeon.rand(0, 1 << 32) end, "exceeds 4294967295", "a span of 2^32")
raises(function() dungeon.rand(math.mininteger, math.maxinteger) end, "exceeds", "the whole integer range")
local r = dungeon.rand(-(1 << 40), -(1 << 40) + 0xFFFFFFFE)
assert(r >= -(1 << 40) and r <= -(1 << 40) + 0xFFFFFFFE)

-- init seeds and makes 82 warm-up draws: the next output of seed 123 is 0x45779a9e (a range of 2^32 - 1 values
-- returns the raw output).
assert(dungeon.init(123, 20, 10) == true)
assert(dungeon.rand(0, 0xFFFFFFFE) == 0x45779a9e)
raises(function() dungeon.init(1, 0, 10) end, "out of range", "zero width")
raises(function() dungeon.init(1, 1 << 31, 1 << 31) end, "out of range", "a size whose cell count overflows 32 bits")
raises(function() dungeon.init(1, -20, -10) end, "out of range", "negative sizes")
assert(dungeon.init(5))  -- keeps 20 x 10
local count = 0
for _ in pairs(dungeon.getMap()) do count = count + 1 end
assert(count == 200, count)

-- getMap: the top layer by draw priority; tiles and layers outside their ranges are refused.
dungeon.setTile(3, 4, 0, 2)
dungeon.setTile(3, 4, 1, 13)
assert(dungeon.getMap()[3 + 20 * 4] == 13, "tile 13 (55) over tile 2 (95)")
assert(dungeon.getMap()[0] == 1, "a fresh cell is granite")
for _, bad in ipairs{{3, 4, 4, 5}, {3, 4, -1, 5}, {3, 4, 2, 256}, {3, 4, 2, -1}, {20, 4, 0, 5}, {3, -1, 0, 5}} do
  dungeon.setTile(table.unpack(bad))
end
assert(dungeon.getMap()[3 + 20 * 4] == 13)
dungeon.setTileCatalog{[13] = {drawPriority = 99}, [300] = {drawPriority = 0}, [-1] = {}, [2] = "not a table"}
assert(dungeon.getMap()[3 + 20 * 4] == 2, "tile 2 now draws on top")
dungeon.setTileCatalog{[13] = {drawPriority = 55, mechFlags = 0x1080}}
for _, fn in ipairs{dungeon.setOption, dungeon.setTileCatalog, dungeon.setAutoGenerator} do
  raises(function() fn(5) end, "checktable", "a non-table")
end
dungeon.setOption{NO_SUCH_OPTION = 4, [1] = 2, DOOR_PERCENT = 60, LAKE_FREQUENCES = {[2] = 3}}
dungeon.setAutoGenerator{{minPercent = 5, tile = 7}, [40] = {minPercent = 1}}

-- Grids: handles are checked against the live grids of the current size.
local g = dungeon.createGrid()
assert(type(g) == "userdata")
assert(dungeon.setGrid(g, 2, 3, 77) == 0)
assert(dungeon.setGrid(g, 2, 3, 5) == 77)
assert(dungeon.getGrid(g, 2, 3) == 5)
assert(dungeon.setGrid(g, 20, 3, 1) == nil, "outside: nothing written")
raises(function() dungeon.getGrid(g, 20, 0) end, "_getGrid failed.", "getGrid outside")
raises(function() dungeon.getGrid(g, 0, -1) end, "_getGrid failed.", "getGrid outside")
for _, bad in ipairs{42, "grid", {}, io.stdout} do
  raises(function() dungeon.getGrid(bad) end, "not a live dungeon grid", "a " .. type(bad))
end
local dig = dungeon.beginDig()
dungeon.cancelDig(dig)
raises(function() dungeon.setGrid(dig, 0, 0, 1) end, "not a live dungeon grid", "a cancelled dig grid")
raises(function() dungeon.releaseGrid(dig) end, "not a live dungeon grid", "a second release")
dungeon.init(5, 21, 11)
raises(function() dungeon.getGrid(g) end, "not of the current size", "a grid of the old size")
dungeon.releaseGrid(g)  -- releasing one of another size is fine

-- distance over a dig grid: dug cells cost 1, undug ones obstruct, the border never counts.
g = dungeon.createGrid()
for x = 1, 6 do dungeon.setGrid(g, x, 2, 1000) end
dungeon.setGrid(g, 6, 3, 1000)
local dist, far = dungeon.distance(g, 1, 2)
same(dist, {[1 + 21 * 2] = 0, [2 + 21 * 2] = 1, [3 + 21 * 2] = 2, [4 + 21 * 2] = 3, [5 + 21 * 2] = 4,
            [6 + 21 * 2] = 5, [6 + 21 * 3] = 6}, "distance")
assert(far == 6)
dist, far = dungeon.distance(g, 50, 2)
same(dist, {}, "a source outside the grid reaches nothing")
assert(far == 0)

-- distanceMap over the cell map: floor (tile 2) passes, granite (flag 0x1) does not.
for x = 2, 5 do dungeon.setTile(x, 5, 0, 2) end
dist, far = dungeon.distanceMap(2, 5)
same(dist, {[2 + 21 * 5] = 0, [3 + 21 * 5] = 1, [4 + 21 * 5] = 2, [5 + 21 * 5] = 3}, "distanceMap")
assert(far == 3)

-- connectHallway: of the two one-turn corridors from (2, 2) to (6, 5) the draw picks "+x first" (0) or "+y
-- first" (1).
for seed = 1, 6 do
  dungeon.srand(seed)
  local pick = dungeon.rand(0, 1)
  dungeon.srand(seed)
  local h = dungeon.createGrid()
  assert(dungeon.connectHallway(h, 2, 2, 6, 5, 0) == 8)
  assert(dungeon.getGrid(h, 6, 2) == (pick == 0 and 1000 or 0), "seed " .. seed)
  assert(dungeon.getGrid(h, 2, 5) == (pick == 1 and 1000 or 0), "seed " .. seed)
  assert(dungeon.connectHallway(h, 2, 2, 6, 5, 0) == nil, "both ends dug now")
  assert(dungeon.connectHallway(h, 2, 2, 99, 5, 0) == nil, "an end outside")
  dungeon.releaseGrid(h)
end

-- rotateGrid: quarter turns about the centre (10, 5) move the right arm down, then left, then back.
local rot = dungeon.createGrid()
dungeon.setGrid(rot, 12, 5, 3)
dungeon.rotateGrid(rot, math.pi / 2)
assert(dungeon.getGrid(rot, 10, 7) == 3 and dungeon.getGrid(rot, 12, 5) == 0)
dungeon.rotateGrid(rot, math.pi / 2)
assert(dungeon.getGrid(rot, 8, 5) == 3)
dungeon.rotateGrid(rot, math.pi)
assert(dungeon.getGrid(rot, 12, 5) == 3)
dungeon.rotateGrid(rot, 0 / 0)
assert(dungeon.getGrid(rot, 12, 5) == 0, "a NaN angle gives an empty grid")

-- mergeGrid "top" sets the covered cells to 1; fitGrid answers six integers or nil.
local src = dungeon.createGrid()
dungeon.setGrid(src, 10, 5, 1)
dungeon.mergeGrid(rot, src, "top")
local covered = 0
for x = 0, 20 do for y = 0, 10 do covered = covered + dungeon.getGrid(rot, x, y) end end
assert(covered == 1, covered)
local fitted = table.pack(dungeon.fitGrid(g, src))
assert(fitted.n == 6 and fitted[5] == 10 and fitted[6] == 5)
for _, v in ipairs(fitted) do assert(math.type(v) == "integer") end
local full = dungeon.createGrid()
for x = 0, 20 do for y = 0, 10 do dungeon.setGrid(full, x, y, 1000) end end
assert(dungeon.fitGrid(full, src) == nil)

-- Byte strings.
assert(dungeon.concatInt8{65, 66} == "\0AB")
assert(dungeon.concatInt8{[0] = 65, 300, -1, 2.0} == "A,\255\2")
assert(dungeon.concatInt8{} == "\0")
same(dungeon.splitInt8("\255A\0"), {[0] = -1, [1] = 65, [2] = 0}, "splitInt8")
same(dungeon.splitInt8(""), {}, "empty string")
assert(dungeon.getLastError() == "")

-- One non-zero seed with the same calls reproduces the same grids and draws.
local function generate(seed)
  dungeon.init(seed, 21, 11)
  local a, b = dungeon.createGrid(), dungeon.createGrid()
  dungeon.connectHallway(a, 1, 1, 18, 8, 0)
  dungeon.setGrid(b, 10, 5, 1)
  dungeon.setGrid(b, 11, 5, 1)
  dungeon.mergeGrid(a, b, "")
  dungeon.mergeGrid(a, b, "xor")
  dungeon.rotateGrid(b, 0.7)
  local fit = table.concat({dungeon.fitGrid(a, b)}, ",")
  local cells = {}
  for x = 0, 20 do for y = 0, 10 do cells[#cells + 1] = dungeon.getGrid(a, x, y) end end
  dungeon.releaseGrid(a)
  dungeon.releaseGrid(b)
  return table.concat(cells, ",") .. "|" .. fit .. "|" .. dungeon.rand(0, 999999)
end
assert(generate(31) == generate(31), "same seed, same result")
assert(generate(31) ~= generate(32), "another seed, another result")
dungeon.init(5, 21, 11)

-- release frees only the chokepoint grid: the cell map stays, readable and writable, until the next init.
for x = 2, 4 do dungeon.setTile(x, 5, 0, 2) end  -- a short floor corridor
local mapBefore = dungeon.getMap()
local distBefore, farBefore = dungeon.distanceMap(2, 5)
assert(farBefore > 0)
dungeon.release()
same(dungeon.getMap(), mapBefore, "map after release")
dist, far = dungeon.distanceMap(2, 5)
same(dist, distBefore, "distanceMap after release")
assert(far == farBefore)
local _, areas = dungeon.analyzeMap(1)
same(areas, {}, "no chokepoint grid after release")
dungeon.setTile(5, 5, 0, 2)
assert(dungeon.getMap()[5 + 21 * 5] == 2, "setTile after release")
dungeon.init(5, 21, 11)
assert(dungeon.getMap()[2 + 21 * 5] ~= 2, "init rebuilds the map")
for _, grid in ipairs{g, rot, src, full} do dungeon.releaseGrid(grid) end
