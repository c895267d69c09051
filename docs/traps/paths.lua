-- astar2's cell methods (SetWalkability, GetWalkability, CanWalkability, SetBlock, ...) take world points, not cells:
-- the point (2, 1) lies in cell (0, 0). Pass a cell's centre, (cell + 0.5) * tile.
local astar2 = package.preload.astar2()
local tile = 32
local world = astar2.createWorld()
world:Init(5, 5, 1, tile, 1)  -- 5 x 5 cells of 32 units, one unit (index 0), no diagonal steps
local function centre(cx, cy) return (cx + 0.5) * tile, (cy + 0.5) * tile end
world:SetWalkability(2, 1, 1)  -- meant cell (2, 1), blocks cell (0, 0)
trace("cell (0, 0) after SetWalkability(2, 1, 1): " .. world:GetWalkability(centre(0, 0)))
world:SetWalkability(2, 1, -1)
-- A wall down column 2, rows 0 to 3, given by the cells' centres.
for row = 0, 3 do
  local x, y = centre(2, row)
  world:SetWalkability(x, y, 1)
end
-- From cell (0, 0) to cell (4, 0), passing only cells whose walkability is 0.
local sx, sy = centre(0, 0)
local tx, ty = centre(4, 0)
trace("path found: " .. tostring(world:Goto(0, {sx, sy}, {tx, ty}, 0)))
trace("points: " .. world:GetPathLength(0))
-- The first point handed out is the next cell, not the start.
local x, y = world:GetNextPos(0)
trace(string.format("first point: %d, %d (cell %d, %d)", x, y, x // tile, y // tile))
