-- A tile map: SetMapSize first, then SetTileSet. A tile set given to a 0 x 0 map draws nothing.
local map = game:AddSymbol("Box", "map")
map:SetMapSize(4, 3, 32, 32, 0, 0)
trace("tile set " .. tostring(map:SetTileSet("media/image/tiles.png", 32, 32, 0, 0, 2, 2, 0, false)))
for column = 0, 3 do
  for row = 0, 2 do map:SetMapData(column, row, 1 + (column + row) % 2, 0) end
end
