-- A box falls down the screen onto a static box and comes to rest on it.
--
-- Ground: half-height 0.5 centred at y = 10, so its top face is at y = 9.5. Falling box: half-size 0.5, so its centre
-- would rest at 9.0 if the faces touched. Box2D keeps polygons apart by their skins (2 x 0.01) less the allowed
-- penetration (linear slop 0.005): the centre rests at 9.0 - 0.02 + 0.005 = 8.985.

local physics = package.preload.physics()
local w = physics.createWorld()
local ground = w:CreateBody({position = {0, 10}, active = true})
ground:CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}, friction = 0.6})
local box = w:CreateBody({type = 2, position = {0, 0}, active = true, awake = true, allowSleep = true,
    gravityScale = 1})
box:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1, friction = 0.6})

local touched
for step = 1, 240 do
    w:Step(1 / 60, 8, 3)
    if not touched and box:GetPos().y > 8.9 then touched = step end
end
-- Free fall from 0 to 8.985 under 9.81: t = sqrt(2 * 8.985 / 9.81) = 1.353 s, about step 81 (semi-implicit Euler
-- falls slightly faster than the exact curve).
assert(touched and touched >= 78 and touched <= 83, tostring(touched))
local p = box:GetPos()
assert(math.abs(p.y - 8.985) < 0.003, p.y)
assert(math.abs(p.x) < 1e-4 and math.abs(box:GetAngle()) < 1e-4)
local v = box:GetLinearVelocity()
assert(math.abs(v.x) < 1e-3 and math.abs(v.y) < 1e-3)
assert(not box:IsAwake())  -- at rest long enough to sleep
w:Release()
