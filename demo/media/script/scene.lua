-- Part of the scene is built here rather than in the movie: a clip drawn with its pen that sways along the bottom,
-- and a badge added from the library, moved and recoloured.
local board = game:CreateEmptyMovieClip("board")
board:SetPos(300, 610)
board:SetLineStyle(3, 0xFFFFD040)
board:LineTo({{120, -20}, {240, 0}, {360, -20}})
board:SetLineStyle(2, 0xFF80FF80)
board:MoveTo(-40, -10)
board:Circle(16, 1)
board:SetLineStyle(1, 0xFF4060FF)
board:MoveTo(380, -30)
board:Rectangle(40, 30)

local badge = game:AddSymbol("Badge", "scriptBadge")
if badge then
  badge:SetPos(40, 500)
  badge:SetScale(0.5, 0.5)
  badge:SetAlphaColorRGBA(255, 160, 160, 255)
end

local t = 0
function board:onEnterFrame(dt)
  t = t + dt
  board:SetX(300 + 80 * math.sin(t))
  if badge and badge.this then badge:SetRotate(t * 90 % 360) end
end

trace("demo: scene built by script")
