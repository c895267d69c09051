-- GetWorldPos answers in window pixels with y up (it applies the root's matrix too); canvas coordinates (y down)
-- come from GetRelativePos(game, ...), pointer handlers and GetMousePos.
local box = game:AddSymbol("Box", "box")
box:SetPos(230, 190)
trace("GetWorldPos(0, 0): " .. string.format("%d, %d", box:GetWorldPos(0, 0)))
trace("GetRelativePos(game, 0, 0): " .. string.format("%d, %d", box:GetRelativePos(game, 0, 0)))
function game:onMouseDown(x, y, n)
  trace(string.format("pointer at %d, %d; GetMousePos: %d, %d", x, y, self:GetMousePos(n)))
end
