-- The rules of the first game: click the box to score; it jumps away. Space tells the score.
local score = 0
local box = game.box

function box:onMouseDown(x, y, n, phase)
  if phase then return false end
  score = score + 1
  trace("hit " .. score)
  self:SetX(self:GetX() + 60)
  return true
end

function game:onMouseDown(x, y, n, phase)
  if phase then return false end
  trace("miss at " .. math.floor(x) .. "," .. math.floor(y))
  return true
end

function game:onKeyDown(code, phase)
  if phase then return false end
  if code == 32 then trace("score " .. score) end
  return true
end

trace("ready")
