-- A second movie added at run time, playing from its own library, and a tile map driven by the script: the
-- checker image cut into two 16-pixel tiles, their palette swapped twice a second, a highlight running along the
-- middle row through the cell colours.
local orbit = game:AddMovie("movies/orbit.kelo", "orbit", false)
if orbit and orbit:GetSymbolCount() > 0 then
  orbit:SetPos(910, 570)
  local dot = orbit:AddSymbol("Dot", "dot")
  if dot then dot:SetPos(0, -36) end
  trace("demo: second movie with " .. orbit:GetSymbolCount() .. " symbols")
else
  trace("demo: second movie missing")
end

local columns, rows = 14, 3
local map = game:CreateEmptyMovieClip("tiles")
map:SetPos(700, 225)
map:SetMapSize(columns, rows, 16, 16, 0, 0)
if not map:SetTileSet("media/image/checker.png", 16, 16, 0, 0, 8, 2, 0, 0) then trace("demo: tile set missing") end
for row = 0, rows - 1 do
  for column = 0, columns - 1 do map:SetMapData(column, row, (column + row) % 2 + 1, 0) end
end

local elapsed, swapped, lit = 0, false, 0
function map:onEnterFrame(dt)
  elapsed = elapsed + dt
  if elapsed >= 0.5 then
    elapsed = elapsed - 0.5
    swapped = not swapped
    map:SetTilePalette(1, swapped and 2 or 1, 0)
    map:SetTilePalette(2, swapped and 1 or 2, 0)
  end
  map:SetMapColor(lit, 1, 0xFFFFFFFF)
  lit = (lit + 1) % columns
  map:SetMapColor(lit, 1, 0xFFFF8040)
end

trace("demo: tile map built by script")
