-- Pointer and key handlers of the root clip (the global `game`); positions are canvas pixels.
local function at(x, y)
  return string.format("%d,%d", math.floor(x + 0.5), math.floor(y + 0.5))
end

local presses = 0
-- A short tone from the library, played on every press.
local click = game:AddSymbol("Click", "click")

function game:onMouseDown(x, y, n, phase)
  if phase then return false end
  presses = presses + 1
  trace("demo: pointer " .. n .. " down at " .. at(x, y) .. " (press " .. presses .. ")")
  if click then click:Play() end
  return true
end

function game:onMouseMove(x, y, n, phase)
  if phase then return false end
  trace("demo: pointer " .. n .. " moved to " .. at(x, y))
  return true
end

function game:onMouseUp(x, y, n, phase)
  if phase then return false end
  trace("demo: pointer " .. n .. " up at " .. at(x, y))
  return true
end

function game:onWheel(x, y, n, phase, delta)
  if phase then return false end
  trace("demo: wheel " .. delta .. " at " .. at(x, y))
  return true
end

local keyNames = {[32] = "space", [13] = "return", [27] = "escape"}

local function keyName(code)
  if keyNames[code] then return keyNames[code] end
  if code > 32 and code < 127 then return "'" .. string.char(code) .. "'" end
  return "code " .. code
end

function game:onKeyDown(code, phase)
  if phase then return false end
  trace("demo: key " .. keyName(code) .. " down")
  if code == 32 then
    -- Space asks the host for a vibration; hosts without one say so on standard error.
    sendCommand("vibrate")
  end
  return true
end

function game:onKeyUp(code, phase)
  if phase then return false end
  trace("demo: key " .. keyName(code) .. " up")
  return true
end
