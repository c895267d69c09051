-- Creating, destroying and releasing from inside every kind of callback: creates give nothing, destroys wait for the
-- end of the outermost world call, Step and Release are refused; nothing aborts (the sanitizer run checks memory).

local physics = package.preload.physics()

local function scene()
    local w = physics.createWorld()
    local ground = w:CreateBody({position = {0, 5}, active = true})
    local groundFixture = ground:CreateFixture({shape = {type = 2, SetAsBox = {10, 0.5}}})
    local balls = {}
    for i = 1, 3 do
        local b = w:CreateBody({type = 2, active = true, awake = true, gravityScale = 1, position = {i * 2 - 4, 3.9}})
        b.fixture = b:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
        balls[i] = b
    end
    return w, ground, groundFixture, balls
end

-- Everything a script might try from inside a callback of world w. Returns what happened.
local function meddle(w, ground, groundFixture, balls)
    local r = {}
    r.body = w:CreateBody({type = 2})
    r.fixture = balls[1]:CreateFixture({shape = {type = 0, radius = 1}})
    balls[2]:SetPos({50, 50})
    balls[2]:SetType(0)
    balls[2]:SetActive(false)
    balls[2]:SetMassData({mass = 5})
    r.mass = balls[2]:GetMass()
    w:DestroyBody(balls[1])
    w:DestroyBody(balls[1])      -- a second request is ignored
    ground:DestroyFixture(groundFixture)
    r.stillThere = balls[1].this ~= nil and groundFixture.this ~= nil
    w:Step(1 / 60, 8, 3)
    w:Release()
    r.released = w.this == nil
    return r
end

local function check(r, w, ground, groundFixture, balls, kind)
    assert(r, kind .. ": callback not called")
    assert(r.body == nil and r.fixture == nil, kind .. ": created inside a callback")
    assert(r.stillThere, kind .. ": destroyed inside the walk")
    assert(not r.released and w.this ~= nil, kind .. ": released inside a callback")
    assert(balls[1].this == nil and balls[1].fixture.this == nil, kind .. ": destroy not run afterwards")
    assert(groundFixture.this == nil, kind .. ": fixture destroy not run afterwards")
    local p = balls[2]:GetPos()
    assert(p.x ~= 50 and balls[2]:GetType() == 2 and balls[2]:IsActive() and r.mass ~= 5, kind .. ": set ran")
    w:Release()
    assert(w.this == nil and balls[2].this == nil and ground.this == nil)
end

-- The four contact callbacks.
for _, setter in ipairs({"SetBeginContactMessage", "SetPreSolveMessage", "SetPostSolveMessage"}) do
    local w, ground, groundFixture, balls = scene()
    local result
    function w:Meddle(contact)
        if not result then result = meddle(w, ground, groundFixture, balls) end
    end
    w[setter](w, "Meddle")
    for i = 1, 30 do w:Step(1 / 60, 8, 3) end
    check(result, w, ground, groundFixture, balls, setter)
end

-- End contact inside a step: the ball bounces off a sensor-free ground once its filter changes.
do
    local w, ground, groundFixture, balls = scene()
    for i = 1, 30 do w:Step(1 / 60, 8, 3) end
    local result
    function w:OnEnd(contact)
        if not result then result = meddle(w, ground, groundFixture, balls) end
    end
    w:SetEndContactMessage("OnEnd")
    balls[3].fixture:SetFilterData({})
    w:Step(1 / 60, 8, 3)
    check(result, w, ground, groundFixture, balls, "EndContact in a step")
end

-- End contact fired by a destroy, whose handler destroys the same body again, and others.
do
    local w, ground, groundFixture, balls = scene()
    for i = 1, 30 do w:Step(1 / 60, 8, 3) end
    local calls = 0
    local result
    function w:OnEnd(contact)
        calls = calls + 1
        w:DestroyBody(balls[3])                 -- the body being destroyed
        w:DestroyBody(balls[3])
        balls[3]:DestroyFixture(balls[3].fixture)
        if not result then result = meddle(w, ground, groundFixture, balls) end
    end
    w:SetEndContactMessage("OnEnd")
    w:DestroyBody(balls[3])
    assert(calls >= 1 and balls[3].this == nil)
    check(result, w, ground, groundFixture, balls, "EndContact in a destroy")
end

-- End contact fired by SetActive(false) and by SetType.
for _, action in ipairs({function(b) b:SetActive(false) end, function(b) b:SetType(1) end}) do
    local w, ground, groundFixture, balls = scene()
    for i = 1, 30 do w:Step(1 / 60, 8, 3) end
    local result
    function w:OnEnd(contact)
        if not result then result = meddle(w, ground, groundFixture, balls) end
    end
    w:SetEndContactMessage("OnEnd")
    action(balls[3])
    check(result, w, ground, groundFixture, balls, "EndContact in a body change")
end

-- Query, ray cast and debug drawing.
local walks = {
    QueryAABB = function(w, target) w:QueryAABB(target, {{-10, -10}, {10, 10}}) end,
    RayCast = function(w, target) w:RayCast(target, {-3, 0}, {-3, 10}) end,
    DrawDebugData = function(w, target) w:DrawDebugData(target, 1, 1, 1) end,
}
for name, walk in pairs(walks) do
    local w, ground, groundFixture, balls = scene()
    local result
    local function report()
        if not result then result = meddle(w, ground, groundFixture, balls) end
        return 1
    end
    local target = {ReportFixture = report, DrawPolygon = report, DrawCircle = report, DrawLine = report}
    walk(w, target)
    check(result, w, ground, groundFixture, balls, name)
end

-- Errors inside reports do not stop the walk; query reports see fixtures, ray casts clip by their result.
do
    local w, ground, groundFixture, balls = scene()
    local seen = 0
    w:QueryAABB({ReportFixture = function(self, f) seen = seen + 1; error("in a query") end}, {{-10, -10}, {10, 10}})
    assert(seen == 1)  -- the error value (nil) reads as false: the query stops
    seen = 0
    w:QueryAABB({ReportFixture = function(self, f) seen = seen + 1; return true end}, {{-10, -10}, {10, 10}})
    assert(seen == 4)
    local hits = {}
    w:RayCast({ReportFixture = function(self, f, point, normal, fraction)
        hits[#hits + 1] = f
        return fraction
    end}, {-2, 0}, {-2, 10})
    assert(hits[#hits] == balls[1].fixture)  -- the closest hit comes last
    w:RayCast({}, {0, 0}, {0, 0})          -- a ray of no length is refused, not asserted on
    w:RayCast({}, {0, 0}, {0 / 0, 1})
    w:QueryAABB({}, {{0, 0}, {math.huge, 1}})
    local colours = {}
    w:DrawDebugData({DrawPolygon = function(self, vs, c) colours[#colours + 1] = c end}, 1, 1, 1)
    assert(colours[1] == 0xFF7FE57F)  -- static (0.5, 0.9, 0.5)
    local none = 0
    w:DrawDebugData({DrawPolygon = function() none = none + 1 end, DrawCircle = function() none = none + 1 end}, 1, 1, 0)
    assert(none == 0)
    w:Release()
end

-- A callback of one world may step and release another.
do
    local a = scene()
    local other = physics.createWorld()
    function a:OnBegin() if other.this then other:Step(1 / 60, 1, 1); other:Release() end end
    a:SetBeginContactMessage("OnBegin")
    for i = 1, 30 do a:Step(1 / 60, 8, 3) end
    assert(other.this == nil)
    a:Release()
end

-- Worlds made, stepped and called back inside coroutines, which are gone by the time the objects go.
do
    local w, b, calls
    local co = coroutine.wrap(function()
        w = scene()
        calls = 0
        function w:OnBegin() calls = calls + 1; coroutine.yield() end  -- cannot yield here: reported, step goes on
        w:SetBeginContactMessage("OnBegin")
        b = w:CreateBody({type = 2, active = true})
        for i = 1, 30 do w:Step(1 / 60, 8, 3) end
    end)
    co()
    co = nil
    collectgarbage()
    collectgarbage()
    assert(calls > 0)
    w:DestroyBody(b)
    assert(b.this == nil)
    w:Step(1 / 60, 8, 3)
    w:Release()
    assert(w.this == nil)
end
