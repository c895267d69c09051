-- Only the first 5 script errors of a process are written: then "Error handler stopped." and silence. The game
-- goes on; a handler that fails every frame uses them up at once, and the error you fix next is not shown.
local frames = 0
function game:onEnterFrame(dt)
  frames = frames + 1
  if frames <= 7 then error("failure " .. frames, 0) end
  if frames == 8 then trace("errors raised: 7") end
end
