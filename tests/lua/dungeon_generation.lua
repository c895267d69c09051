-- dungeon: rooms, lakes, loop paths, smoothing, tiles, autogenerators and the analysis, through the module table.
local dungeon = package.preload.dungeon()

local function raises(fn, text, what)
  local ok, message = pcall(fn)
  assert(not ok, what .. " should raise")
  assert(tostring(message):find(text, 1, true), what .. ": " .. tostring(message))
end
local function count(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end
local function cells(grid, w, h, want)
  local n = 0
  for x = 0, w - 1 do for y = 0, h - 1 do
    local v = dungeon.getGrid(grid, x, y)
    if (want and v == want) or (not want and v ~= 0) then n = n + 1 end
  end end
  return n
end

-- Before any map the analysis answers empty tables.
dungeon.release()
local k, d = dungeon.analyzeMap(1)
assert(count(k) == 0 and count(d) == 0)

-- designRoom draws into a grid and returns the centre; a circle of radius 4 holds 61 cells, a 5 x 5 maze 17.
dungeon.init(3, 31, 21)
local g = dungeon.createGrid()
dungeon.setOption{CIRCULAR_ROOM_MIN_RADIUS = 4, CIRCULAR_ROOM_MAX_RADIUS = 4}
local cx, cy = dungeon.designRoom(g, 3)
assert(cx == 15 and cy == 10, cx .. "," .. cy)
assert(cells(g, 31, 21) == 61)
assert(dungeon.getGrid(g, 15, 10) == 1)
dungeon.setOption{SMALL_ROOM_MIN_WIDTH = 5, SMALL_ROOM_MAX_WIDTH = 5, SMALL_ROOM_MIN_HEIGHT = 5, SMALL_ROOM_MAX_HEIGHT = 5}
dungeon.designRoom(g, 8)
assert(cells(g, 31, 21) == 17)
dungeon.designRoom(g, 42)  -- no such type: the grid stays
assert(cells(g, 31, 21) == 17)
dungeon.setOption{CHUNKY_ROOM_RADIUS = 0}
dungeon.designRoom(g, 4)  -- nothing to grow from: returns
assert(cells(g, 31, 21) == 0)
dungeon.setOption{CHUNKY_ROOM_RADIUS = 2, SMALL_ROOM_MIN_WIDTH = 3, SMALL_ROOM_MAX_WIDTH = 6, SMALL_ROOM_MIN_HEIGHT = 2,
                  SMALL_ROOM_MAX_HEIGHT = 4, CIRCULAR_ROOM_MIN_RADIUS = 4, CIRCULAR_ROOM_MAX_RADIUS = 10}
dungeon.releaseGrid(g)

-- addFirstRoom: {[1] = {x, y}}; with no floor on its rays it returns the centre instead of searching for ever.
local dig = dungeon.beginDig()
local first = dungeon.addFirstRoom(dig, {roomType = 99})
assert(first[1][1] == 15 and first[1][2] == 10)
first = dungeon.addFirstRoom(dig, {roomType = 7})
assert(dungeon.getGrid(dig, first[1][1], first[1][2]) == 1)

-- addRoom: records with the door cell holding 2000 and eight door-site integers.
local rooms = dungeon.addRoom(dig, 2, 1, {roomType = 2, corridorChance = 100, outCorridor = 50})
assert(#rooms >= 1, "rooms placed")
for _, r in ipairs(rooms) do
  assert(dungeon.getGrid(dig, r[3], r[4]) == 2000, "door " .. r[3] .. "," .. r[4])
  assert(#r.doorSites == 8)
  for _, v in ipairs(r.doorSites) do assert(math.type(v) == "integer") end
end
assert(dungeon.getLastError() == "")
raises(function() dungeon.addRoom(dig, 1, 0, {}, 42) end, "not a live dungeon grid", "a bad source grid")
raises(function() dungeon.addLakes("dig") end, "not a live dungeon grid", "addLakes on a string")

-- Floor no room can reach (the distance scan never enters the border): every placement is undone and the dig grid
-- stays as it was.
dungeon.setGrid(dig, 0, 5, 1000)
dungeon.setOption{MAX_ADDROOM_TRY = 3}
local before = cells(dig, 31, 21, 1000)
assert(#dungeon.addRoom(dig, 1, 0, {roomType = 2}) == 0)
assert(cells(dig, 31, 21, 1000) == before)
assert(dungeon.getLastError():find("^can't go %d+,%d+%->%d+,%d+,%d+$"), dungeon.getLastError())
dungeon.setOption{MAX_ADDROOM_TRY = 100}
dungeon.setGrid(dig, 0, 5, 0)

-- endDig turns the grid into tiles and releases it.
dungeon.endDig(dig)
raises(function() dungeon.getGrid(dig) end, "not a live dungeon grid", "a grid after endDig")
assert(dungeon.getMap()[first[1][1] + 31 * first[1][2]] == 2, "the first room is floor")

-- A whole generation: the same seed gives the same map and analysis, another seed another map.
local function generate(seed)
  dungeon.init(seed, 48, 40)
  dungeon.setOption{LAKE_MIN_COUNT = 1, LAKE_MAX_COUNT = 2, LAKE_FREQUENCES = {1, 1, 1, 1, 1}}
  dungeon.setAutoGenerator{{minPercent = 3, tile = 18, layer = 2, requiredDungeonFoundationType = 2,
                            countDungeonFoundationType = 2, startProbability = 50, probabilityDecrement = 25}}
  local dig = dungeon.beginDig()
  dungeon.addFirstRoom(dig, {roomType = 7})
  for t = 0, 9 do
    if t ~= 6 then dungeon.addRoom(dig, 2, 1, {roomType = t, corridorChance = 50, obliqueHallway = 30}) end
  end
  dungeon.addLakes(dig)
  dungeon.addPath(dig, 20)
  dungeon.smoothGrid(dig)
  dungeon.endDig(dig)
  dungeon.finishDig()
  local kinds, areas = dungeon.analyzeMap(1)
  local map = dungeon.getMap()
  local parts = {}
  for i = 0, 48 * 40 - 1 do parts[#parts + 1] = map[i] .. ":" .. (kinds[i] or 0) .. ":" .. (areas[i] or "") end
  return table.concat(parts, ",")
end
local a = generate(11)
assert(a == generate(11), "same seed, same map")
assert(a ~= generate(12), "another seed, another map")
for kind in pairs(dungeon.analyzeMap()) do assert(kind >= 0 and kind < 48 * 40) end
dungeon.release()
