-- A skeleton figure (media/spine/figure.*, written by kelo-skeleton at build time): it idles, and every press
-- switches it to the next animation with a short mix. The frame handler advances it with the other skeletons.
local spine = package.preload.spine()
local figure, problem = spine.buildSkeleton("media/spine/figure.json", "media/spine/figure.atlas", 1, true)
if not figure then
  trace("demo: no figure: " .. tostring(problem))
  return
end
local animations = figure:getAnimationList()
local playing = 1
figure:setMix(nil, nil, 0.2)
figure:setAnimation(0, animations[playing], true)
figure:update(0)
local item = game:CreateObject(figure, "figure")
item:SetPos(140, 600)

local frame = game.onEnterFrame
function game:onEnterFrame(dt)
  if frame then frame(self, dt) end
  spine.advanceTime(dt)
end

local down = game.onMouseDown
function game:onMouseDown(x, y, n, phase)
  if down then down(self, x, y, n, phase) end
  playing = playing % #animations + 1
  figure:setAnimation(0, animations[playing], true)
  trace("demo: figure plays " .. animations[playing])
end
