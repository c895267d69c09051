-- A falling box, worked in metres: Box2D moves a body at most 2 units a step, so a world in pixels caps speed at
-- 2 pixels a step. Here 1 m = 32 px; the drawing scales positions.
local physics = package.preload.physics()
local world = physics.createWorld()
world:SetGravity(0, 9.81)
local scale = 32
-- Every key a body needs: absent keys read as zero (a body from {type = 2} alone is inactive, asleep and without
-- gravity).
local box = world:CreateBody({type = 2, position = {5, 0}, active = true, awake = true, allowSleep = true,
  gravityScale = 1})
box:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1, friction = 0.5})
local ground = world:CreateBody({type = 0, position = {5, 7}, active = true})
ground:CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}, friction = 0.5})
local sprite = game:AddSymbol("Box", "box")
local steps = 0
function game:onEnterFrame(dt)
  world:Step(1 / 30, 8, 3)
  steps = steps + 1
  local p = box:GetPos()
  sprite:SetPos(p.x * scale - 10, p.y * scale - 10)
  if steps == 45 then
    trace(string.format("after 1.5 s the box rests at y = %.1f m", p.y))
    -- Done with the world: Release frees it at once (one dropped without it lives until the game ends).
    world:Release()
    game.onEnterFrame = nil
  end
end
