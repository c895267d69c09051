-- Debug drawing on a small world: the target's methods are called with the shapes, joints, AABBs and centres of
-- mass, in that order, in Box2D's colours packed as 0xAARRGGBB, and joints as Box2D 2.3 drew them.

local physics = package.preload.physics()
local function near(a, b) return math.abs(a - b) <= 1e-5 end
local function at(v, x, y) return near(v.x, x) and near(v.y, y) end

local STATIC, DYNAMIC, KINEMATIC, ASLEEP, INACTIVE = 0xFF7FE57F, 0xFFE5B2B2, 0xFF7F7FE5, 0xFF999999, 0xFF7F7F4C
local JOINT, AABB, RED, GREEN = 0xFF7FCCCC, 0xFFE54CE5, 0xFFFF0000, 0xFF00FF00

local w = physics.createWorld()
local ground = w:CreateBody({position = {0, 10}, active = true})
ground:CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}})
local wheel = w:CreateBody({type = 2, position = {0, 0}, active = true, awake = true, gravityScale = 1})
wheel:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
local lift = w:CreateBody({type = 1, position = {10, 0}, angle = math.pi / 2, active = true, awake = true})
lift:CreateFixture({shape = {type = 2, SetAsBox = {1, 1}}})
local sleeper = w:CreateBody({type = 2, position = {-10, 0}, active = true, awake = false, allowSleep = true})
sleeper:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
local off = w:CreateBody({type = 2, position = {0, -10}, active = false})
off:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})

w:CreateJoint({type = 3, Initialize = {wheel, lift, {0, 0}, {10, 0}}, bodyA = wheel, bodyB = lift, length = 10})
w:CreateJoint({type = 1, Initialize = {ground, wheel, {0, 5}}, bodyA = ground, bodyB = wheel})
w:CreateJoint({type = 4, Initialize = {wheel, lift, {0, -5}, {10, -5}, {0, 0}, {10, 0}, 1}, bodyA = wheel,
               bodyB = lift, groundAnchorA = {0, -5}, groundAnchorB = {10, -5}, lengthA = 5, lengthB = 5, ratio = 1})
w:CreateJoint({type = 5, bodyA = ground, bodyB = wheel, target = {0, 0}, maxForce = 10})
w:CreateJoint({type = 10, bodyA = wheel, bodyB = sleeper, localAnchorA = {0, 0}, localAnchorB = {0, 0}, maxLength = 12})

local function recorder()
    local calls = {}
    local target = {}
    function target:DrawPolygon(points, colour) calls[#calls + 1] = {"polygon", colour, points} end
    function target:DrawCircle(centre, radius, colour) calls[#calls + 1] = {"circle", colour, centre, radius} end
    function target:DrawLine(p1, p2, colour) calls[#calls + 1] = {"line", colour, p1, p2} end
    return target, calls
end
local function count(calls, kind, colour)
    local n = 0
    for _, c in ipairs(calls) do
        if c[1] == kind and c[2] == colour then n = n + 1 end
    end
    return n
end
local function hasLine(calls, x1, y1, x2, y2)
    for _, c in ipairs(calls) do
        if c[1] == "line" and c[2] == JOINT and at(c[3], x1, y1) and at(c[4], x2, y2) then return true end
    end
    return false
end

-- Shapes alone (0x1).
do
    local target, calls = recorder()
    w:DrawDebugData(target, 1, 1, 0x1)
    assert(count(calls, "polygon", STATIC) == 1 and count(calls, "polygon", KINEMATIC) == 1)
    assert(count(calls, "circle", DYNAMIC) == 1 and count(calls, "line", DYNAMIC) == 1)
    assert(count(calls, "circle", ASLEEP) == 1 and count(calls, "line", ASLEEP) == 1)
    assert(count(calls, "circle", INACTIVE) == 1 and #calls == 8)
    for _, c in ipairs(calls) do
        if c[1] == "circle" and c[2] == DYNAMIC then assert(at(c[3], 0, 0) and c[4] == 1) end
        -- A solid circle's axis line: from the centre along the body's x axis, one radius long.
        if c[1] == "line" and c[2] == DYNAMIC then assert(at(c[3], 0, 0) and at(c[4], 1, 0)) end
        if c[1] == "polygon" and c[2] == STATIC then
            assert(#c[3] == 4 and at(c[3][1], -5, 9.5) and at(c[3][3], 5, 10.5))
        end
    end
end

-- Joints alone (0x2): lines in one colour; distance p1-p2, pulley s1-p1, s2-p2, s1-s2, mouse nothing, the others
-- (the rope too) x1-p1, p1-p2, x2-p2.
do
    local target, calls = recorder()
    w:DrawDebugData(target, 1, 1, 0x2)
    assert(#calls == 10 and count(calls, "line", JOINT) == 10, #calls)
    assert(hasLine(calls, 0, 0, 10, 0))                                   -- distance
    assert(hasLine(calls, 0, 10, 0, 5) and hasLine(calls, 0, 5, 0, 5) and hasLine(calls, 0, 0, 0, 5))  -- revolute
    assert(hasLine(calls, 0, -5, 0, 0) and hasLine(calls, 10, -5, 10, 0) and hasLine(calls, 0, -5, 10, -5))  -- pulley
    assert(hasLine(calls, 0, 0, 0, 0) and hasLine(calls, 0, 0, -10, 0) and hasLine(calls, -10, 0, -10, 0))  -- rope
end

-- Everything (0x1F): shapes, then joints, then AABBs, then the centres of mass; Box2D 2.4.1's point calls reach
-- no Lua method.
do
    local target, calls = recorder()
    w:DrawDebugData(target, 1, 1, 0x1F)
    local phase = {[STATIC] = 1, [DYNAMIC] = 1, [KINEMATIC] = 1, [ASLEEP] = 1, [INACTIVE] = 1, [JOINT] = 2,
                   [AABB] = 3, [RED] = 4, [GREEN] = 4}
    local last = 0
    for i, c in ipairs(calls) do
        local p = phase[c[2]]
        assert(p and p >= last, "call " .. i .. " out of order")
        last = p
    end
    -- One AABB per fixture of an active body; one red and one green line per body.
    assert(count(calls, "polygon", AABB) == 4 and count(calls, "line", RED) == 5 and count(calls, "line", GREEN) == 5)
    -- The axes of the lift, turned a quarter: red ends at (p.x + 0.4c, p.y - 0.4s), green at (p.x + 0.4s, p.y + 0.4c).
    local red, green
    for _, c in ipairs(calls) do
        if c[2] == RED and at(c[3], 10, 0) then red = c[4] end
        if c[2] == GREEN and at(c[3], 10, 0) then green = c[4] end
    end
    assert(at(red, 10, -0.4) and at(green, 10.4, 0))
    assert(#calls == 8 + 10 + 4 + 10)
end

-- No flags, no calls; a target that is not a table, or raises, does not stop the drawing.
do
    local target, calls = recorder()
    w:DrawDebugData(target, 1, 1, 0)
    assert(#calls == 0)
    w:DrawDebugData(5, 1, 1, 0x1F)
    w:DrawDebugData(nil, 1, 1, 0x1F)
    local n = 0
    w:DrawDebugData({DrawLine = function() n = n + 1; error("drawing") end}, 1, 1, 0x2)
    assert(n == 10)
end

-- A drawing call that destroys a joint and a body, or tries to create one: the destroys wait until the drawing is
-- done, creates give nothing.
do
    local j = w:CreateJoint({type = 8, Initialize = {wheel, sleeper, {-5, 0}}, bodyA = wheel, bodyB = sleeper})
    local made
    local n = 0
    w:DrawDebugData({DrawLine = function()
        n = n + 1
        if n == 1 then
            w:DestroyJoint(j)
            w:DestroyBody(sleeper)
            made = w:CreateJoint({type = 8, bodyA = wheel, bodyB = lift}) or false
        end
    end}, 1, 1, 0x2)
    assert(n == 13 and made == false and j.this == nil and sleeper.this == nil)
    local target, calls = recorder()
    w:DrawDebugData(target, 1, 1, 0x2)
    assert(#calls == 7)  -- the rope went with the sleeper
end

-- Drawing the same world from inside its drawing is refused; another world may be drawn there.
do
    local w2 = physics.createWorld()
    w2:CreateBody({active = true}):CreateFixture({shape = {type = 0, radius = 1}})
    local inner, innerOther, outer = 0, 0, 0
    w:DrawDebugData({DrawLine = function()
        outer = outer + 1
        w:DrawDebugData({DrawLine = function() inner = inner + 1 end}, 1, 1, 0x1F)
        w2:DrawDebugData({DrawCircle = function() innerOther = innerOther + 1 end}, 1, 1, 0x1)
    end}, 1, 1, 0x12)
    assert(outer > 0 and inner == 0 and innerOther == outer)
    w2:Release()
end
w:Release()
