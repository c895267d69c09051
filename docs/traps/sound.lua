-- A sound effect is a sound symbol of the movie (here "Beep", file media/sound/beep.wav), added as an item.
local beep = game:AddSymbol("Beep", "beep")
trace("beep is a " .. type(beep))
beep:SetVolume(0.8)
beep:Play()
-- Music is played by path, without a symbol.
sys.playMusic("media/sound/theme.ogg", true)
local presses = 0
function game:onMouseDown(x, y)
  presses = presses + 1
  beep:Play()
  trace("beep " .. presses)
end
