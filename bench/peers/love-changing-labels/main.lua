-- N (LABELS) labels whose text changes every frame: label k shows string.format(TEXT, k, frame) in FONT at SIZE px
-- at ((k % 5) * 200, (k // 5 % 40) * 19), printed with love.graphics.print; TEXT is "Label %04d %9d" unless given.
-- Quits after FRAMES drawn frames and prints its own wall and CPU ms per frame over frames 10..FRAMES.
local N = tonumber(os.getenv("LABELS") or "1000")
local FRAMES = tonumber(os.getenv("FRAMES") or "200")
local TEXT = os.getenv("TEXT") or "Label %04d %9d"
local font, frame, t0, c0
function love.load()
  -- LÖVE opens only files of its own game folder by name: the font file is read here and handed over as data.
  local file = assert(io.open(os.getenv("FONT") or "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
  local bytes = file:read("*a")
  file:close()
  font = love.graphics.newFont(love.filesystem.newFileData(bytes, "font.ttf"), tonumber(os.getenv("SIZE") or "16"))
  love.graphics.setFont(font)
  frame = 0
end
function love.draw()
  for k = 0, N - 1 do
    love.graphics.print(string.format(TEXT, k, frame), (k % 5) * 200, math.floor(k / 5) % 40 * 19)
  end
  frame = frame + 1
  if frame == 10 then t0 = love.timer.getTime(); c0 = os.clock() end
  if frame == FRAMES then
    local stats = love.graphics.getStats()
    local n = FRAMES - 10
    print(string.format("love labels=%d frames=%d wall_ms_per_frame=%.3f cpu_ms_per_frame=%.3f drawcalls=%d",
      N, FRAMES, (love.timer.getTime() - t0) * 1000 / n, (os.clock() - c0) * 1000 / n, stats.drawcalls))
    love.event.quit()
  end
end
