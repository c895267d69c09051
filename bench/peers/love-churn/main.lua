-- OBJECTS objects made and dropped a frame, as gamehost's churn row does with AddSymbol and Remove: each frame the
-- objects of the last one are dropped from the scene's names, then as many are made, each a table named "o" .. i
-- that the scene's names find, placed by two sets of its position, taking its place in the list; every object in
-- the list is drawn as a 32x32 sprite of one image. Nothing else runs a frame. Quits after FRAMES drawn frames and
-- prints its own wall and CPU ms per frame over frames 10..FRAMES.
local N = tonumber(os.getenv("OBJECTS") or "167")
local FRAMES = tonumber(os.getenv("FRAMES") or "200")
local draw = love.graphics.draw
local img, live, named, frame, t0, c0
function love.load()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y) return x / 31, y / 31, 0.5, 1 end)
  img = love.graphics.newImage(data)
  live, named, frame = {}, {}, 0
end
function love.update(dt)
  for i = 1, N do local o = live[i]; if o then named[o.name] = nil end end
  for i = 1, N do
    local o = {name = "o" .. i, x = 0, y = 0}
    named[o.name] = o
    o.x = i * 5 % 992; o.y = frame % 736
    live[i] = o
  end
end
function love.draw()
  for i = 1, N do local o = live[i]; draw(img, o.x, o.y) end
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
