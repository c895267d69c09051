-- A physics scene: crates fall down the screen onto a floor. The world works in metres, 30 canvas pixels to the metre;
-- each crate's movie item (crate1 .. crate4) follows its body.
local physics = package.preload.physics()
local pixels = 30
local world = physics.createWorld()

local floor = world:CreateBody({position = {480 / pixels, 600 / pixels}, active = true})
floor:CreateFixture({shape = {type = 2, SetAsBox = {300 / pixels, 10 / pixels}}, friction = 0.6})

local crates = {}
for i = 1, 4 do
  local body = world:CreateBody({type = 2, active = true, awake = true, allowSleep = true, gravityScale = 1,
                                 position = {(330 + i * 60) / pixels, (120 - i * 50) / pixels}, angle = i * 0.3})
  body:CreateFixture({shape = {type = 2, SetAsBox = {15 / pixels, 15 / pixels}}, density = 1, friction = 0.6})
  crates[i] = {body = body, item = game["crate" .. i]}
end

local function place(crate)
  local item = crate.item
  if type(item) == "table" and item.SetPos and item.SetAngle then
    local p = crate.body:GetPos()
    item:SetPos(p.x * pixels, p.y * pixels)
    item:SetAngle(crate.body:GetAngle())
  end
end

local resting = false
function game:onEnterFrame(dt)
  world:Step(dt, 8, 3)
  local awake = false
  for _, crate in ipairs(crates) do
    place(crate)
    awake = awake or crate.body:IsAwake()
  end
  if not awake and not resting then
    resting = true
    local heights = {}
    for i, crate in ipairs(crates) do heights[i] = string.format("%.0f", crate.body:GetPos().y * pixels) end
    trace("demo: crates at rest at y = " .. table.concat(heights, ", "))
  end
end
