-- A clip with a tile map draws its own children between the map's rows: a child goes right after the first row r
-- with pitch x r / 2 >= its depth, and the rows after r cover it. Pitch 32, rows 0-2: depth 0 is covered by rows 1
-- and 2, depth 1-16 by row 2, depth 17-32 by none; above 32 the child is drawn after the whole map.
local map = game:AddSymbol("Box", "map")
map:SetMapSize(4, 3, 32, 32, 0, 0)
map:SetTileSet("media/image/tiles.png", 32, 32, 0, 0, 2, 2, 0, false)
for column = 0, 3 do
  for row = 0, 2 do map:SetMapData(column, row, 1 + (column + row) % 2, 0) end
end
-- Two markers over row 2 (y 64-96): the first, at the depth AddSymbol gives, is covered; the second shows.
local covered = map:AddSymbol("Box", "covered")
covered:SetPos(6, 70)
local shown = map:AddSymbol("Box", "shown")
shown:SetPos(70, 70)
shown:SetZOrder(33)
trace("depths " .. covered:GetZOrder() .. " and " .. shown:GetZOrder())
