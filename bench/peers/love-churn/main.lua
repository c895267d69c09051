-- N objects made and dropped a frame: each frame the N tables of the last one are let go and N new ones made, each
-- with its position, and drawn as a 32x32 sprite of one image. Quits after FRAMES drawn frames and prints its own
-- wall and CPU ms per frame over frames 10..FRAMES.
local N = tonumber(os.getenv("OBJECTS") or "167")
local FRAMES = tonumber(os.getenv("FRAMES") or "200")
local img, live, frame, t0, c0
function love.load()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y) return x / 31, y / 31, 0.5, 1 end)
  img = love.graphics.newImage(data)
  live, frame = {}, 0
end
function love.update(dt)
  for i = 1, N do live[i] = nil end
  for i = 1, N do live[i] = {x = i * 5 % 992, y = frame % 736} end
end
function love.draw()
  for i = 1, N do local o = live[i]; love.graphics.draw(img, o.x, o.y) end
  frame = frame + 1
  if frame == 10 then t0 = love.timer.getTime(); c0 = os.clock() end
  if frame == FRAMES then
    local stats = love.graphics.getStats()
    local n = FRAMES - 10
    print(string.format("love objects=%d frames=%d wall_ms_per_frame=%.3f cpu_ms_per_frame=%.3f drawcalls=%d",
      N, FRAMES, (love.timer.getTime() - t0) * 1000 / n, (os.clock() - c0) * 1000 / n, stats.drawcalls))
    love.event.quit()
  end
end
