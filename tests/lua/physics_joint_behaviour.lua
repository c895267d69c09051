-- Joints at work over many steps: a rigid distance joint holds its length, a spring distance joint does not, a
-- revolute motor turns at its speed, a rope never stretches past its maximum, a prismatic limit holds.

local physics = package.preload.physics()
local dt = 1 / 60

local function world(gx, gy)
    local w = physics.createWorld()
    w:SetGravity(gx or 0, gy or 9.81)
    local ground = w:CreateBody({position = {0, 0}, active = true})
    return w, ground
end
local function ball(w, x, y, vx, vy)
    local b = w:CreateBody({type = 2, position = {x, y}, linearVelocity = {vx or 0, vy or 0}, active = true,
                            awake = true, gravityScale = 1})
    b:CreateFixture({shape = {type = 0, radius = 0.25}, density = 1})
    return b
end
local function distance(p, q) return math.sqrt((p.x - q.x) ^ 2 + (p.y - q.y) ^ 2) end

-- A pendulum on a rigid distance joint of length 3, pushed sideways: the length holds within Box2D's slop.
do
    local w, ground = world()
    local bob = ball(w, 0, 3, 4, 0)
    local j = w:CreateJoint({type = 3, Initialize = {ground, bob, {0, 0}, {0, 3}}, bodyA = ground, bodyB = bob,
                             length = 3})
    local worst, swing = 0, 0
    for i = 1, 300 do
        w:Step(dt, 8, 3)
        local p = bob:GetPos()
        worst = math.max(worst, math.abs(distance(p, {x = 0, y = 0}) - 3))
        swing = math.max(swing, math.abs(p.x))
    end
    assert(worst < 0.01, "rigid distance drifted by " .. worst)
    assert(swing > 1, "the pendulum did not swing")
    assert(j:GetLength() == 3 and j:GetFrequency() == 0)
    -- SetLength moves both bounds while the joint is rigid.
    j:SetLength(2)
    for i = 1, 120 do w:Step(dt, 8, 3) end
    assert(math.abs(distance(bob:GetPos(), {x = 0, y = 0}) - 2) < 0.01)
    w:Release()
end

-- The same pendulum with a soft spring (1 Hz) stretches under gravity: the frequency makes a spring, not a rod.
do
    local w, ground = world()
    local bob = ball(w, 0, 3)
    w:CreateJoint({type = 3, Initialize = {ground, bob, {0, 0}, {0, 3}}, bodyA = ground, bodyB = bob, length = 3,
                   frequencyHz = 1, dampingRatio = 0.1})
    local longest = 0
    for i = 1, 120 do
        w:Step(dt, 8, 3)
        longest = math.max(longest, distance(bob:GetPos(), {x = 0, y = 0}))
    end
    -- Static deflection m g / k = g / (2 pi f)^2 = 0.25; it overshoots to about twice that.
    assert(longest > 3.3, "spring did not stretch: " .. longest)
    w:Release()
end

-- A revolute joint at a wheel's centre with a strong motor turns at the motor's speed.
do
    local w, ground = world(0, 0)
    local wheel = w:CreateBody({type = 2, position = {5, 5}, active = true, awake = true, gravityScale = 1})
    wheel:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
    local j = w:CreateJoint({type = 1, Initialize = {ground, wheel, {5, 5}}, bodyA = ground, bodyB = wheel,
                             enableMotor = true, motorSpeed = 2, maxMotorTorque = 1000})
    for i = 1, 120 do w:Step(dt, 8, 3) end
    assert(math.abs(j:GetJointSpeed() - 2) < 1e-3 and math.abs(wheel:GetAngularVelocity() - 2) < 1e-3)
    -- Two seconds at 2 rad/s (the motor reaches its speed in the first step).
    assert(math.abs(j:GetJointAngle() - 4) < 0.05, j:GetJointAngle())
    local p = wheel:GetPos()
    assert(math.abs(p.x - 5) < 1e-3 and math.abs(p.y - 5) < 1e-3)
    j:SetMotorSpeed(-1)
    for i = 1, 60 do w:Step(dt, 8, 3) end
    assert(math.abs(j:GetJointSpeed() + 1) < 1e-3)
    w:Release()
end

-- A rope of maximum length 2 lets its weight fall from 1 away and swing, and never grows past 2.
do
    local w, ground = world()
    local weight = ball(w, 1, 0, 0, 0)
    local rope = w:CreateJoint({type = 10, bodyA = ground, bodyB = weight, localAnchorA = {0, 0},
                                localAnchorB = {0, 0}, maxLength = 2})
    assert(rope:GetType() == 10 and getmetatable(rope).__name == "physics.joint.rope")
    local longest, shortest = 0, math.huge
    for i = 1, 300 do
        w:Step(dt, 8, 3)
        local d = distance(weight:GetPos(), {x = 0, y = 0})
        longest = math.max(longest, d)
        shortest = math.min(shortest, d)
    end
    assert(longest <= 2 + 0.01, "rope stretched to " .. longest)
    assert(longest > 1.95, "rope never went taut")
    assert(shortest < 1.5)  -- slack at first: a rope, not a rod
    w:Release()
end

-- A prismatic joint along x with limits [-1, 1], pulled along +x by gravity: the slider stops at 1 and stays on
-- its axis.
do
    local w, ground = world(10, 0)
    local slider = ball(w, 0, 0)
    local j = w:CreateJoint({type = 2, Initialize = {ground, slider, {0, 0}, {1, 0}}, bodyA = ground,
                             bodyB = slider, enableLimit = true, lowerTranslation = -1, upperTranslation = 1})
    local furthest = 0
    for i = 1, 300 do
        w:Step(dt, 8, 3)
        furthest = math.max(furthest, j:GetJointTranslation())
    end
    assert(furthest <= 1 + 0.01 and furthest > 0.99, furthest)
    local p = slider:GetPos()
    assert(math.abs(p.y) < 1e-4 and math.abs(p.x - 1) < 0.01)
    -- Reversed gravity: it slides to the lower limit.
    w:SetGravity(-10, 0)
    for i = 1, 120 do w:Step(dt, 8, 3) end
    assert(math.abs(j:GetJointTranslation() + 1) < 0.01)
    w:Release()
end

-- A mouse joint drags its body to the target.
do
    local w, ground = world(0, 0)
    local b = ball(w, 0, 0)
    local m = w:CreateJoint({type = 5, bodyA = ground, bodyB = b, target = {0, 0}, maxForce = 1000, frequencyHz = 5,
                             dampingRatio = 0.7})
    m:SetTarget({3, 4})
    for i = 1, 180 do w:Step(dt, 8, 3) end
    local p = b:GetPos()
    assert(math.abs(p.x - 3) < 0.01 and math.abs(p.y - 4) < 0.01)
    w:Release()
end
