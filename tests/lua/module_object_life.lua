-- The lives of the modules' script objects: a kept `this` box goes dead with its object by every road, objects made
-- inside a coroutine outlive it, finalisers that release an object while one of its calls runs, and objects dropped
-- without Release live on until the state closes (which frees each exactly once).

local physics = package.preload.physics()
local astar = package.preload.astar()
local astar2 = package.preload.astar2()
local grid = package.preload.grid()
local dungeon = package.preload.dungeon()

local function full()
    collectgarbage()
    collectgarbage()
end

-- A box copied out of `this` answers nothing once its object is gone, whichever call or road ended it.
do
    local w = physics.createWorld()
    local World = getmetatable(w).__index
    local body = w:CreateBody({type = 2})
    local Body = getmetatable(body).__index
    local fixture = body:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
    local Fixture = getmetatable(fixture).__index
    local bodyBox, fixtureBox = body.this, fixture.this
    body.this, fixture.this = nil, nil
    w:DestroyBody({this = bodyBox})
    assert(Body.GetPos({this = bodyBox}) == nil and Body.GetPos(bodyBox) == nil, "body after DestroyBody")
    assert(Fixture.GetType(fixtureBox) == nil, "fixture of a destroyed body")

    -- Bodies and joints whose world is released, and a world released through its kept box.
    local a, b = w:CreateBody({type = 2}), w:CreateBody({type = 2, position = {3, 0}})
    local joint = w:CreateJoint({type = 1, Initialize = {a, b, {1, 0}}, bodyA = a, bodyB = b})
    local kept = {a.this, b.this, joint.this}
    local Joint = getmetatable(joint).__index
    local worldBox = w.this
    w.this = nil
    World.Release(worldBox)
    assert(select("#", World.Step(worldBox, 1 / 60, 8, 3)) == 0)
    assert(not pcall(World.Release, worldBox), "a released world refuses a second Release")
    for _, box in ipairs(kept) do
        assert(Body.GetPos(box) == nil and Joint.GetBodyA(box) == nil, "object of a released world")
    end
    assert(a.this == nil and b.this == nil and joint.this == nil)
end

-- The same for the path-finding worlds and grids, released through their table or their kept box.
for _, make in ipairs({
    function() local w = astar.createWorld(); w:Init(8, 8, 1, 1, 0); return w, "GetWalkabilityPoint" end,
    function() local w = astar2.createWorld(); w:Init(8, 8, 1, 1, 0); return w, "GetWalkability" end,
    function() local g = grid.createWorld(); g:Init(80, 80, 10); return g, "QueryObjects" end,
}) do
    for _, throughBox in ipairs({false, true}) do
        local w, probe = make()
        local class = getmetatable(w).__index
        local box = w.this
        local copy = {this = box}
        if throughBox then
            class.Release(box)
        else
            w:Release()
        end
        assert(w.this == nil, "the table a world was made with loses `this`")
        assert(class[probe](box, 0.5, 0.5, 1, 0, 0) == nil and class[probe](copy, 0.5, 0.5, 1, 0, 0) == nil)
        assert(not pcall(class.Release, box) and not pcall(class.Release, copy))
    end
end

-- Objects made inside a coroutine keep working after the coroutine ended and was collected.
do
    local made = {}
    coroutine.wrap(function()
        made.grid = grid.createWorld()
        made.astar = astar.createWorld()
        made.astar2 = astar2.createWorld()
        made.physics = physics.createWorld()
    end)()
    local g = grid.createWorld()
    coroutine.wrap(function() g:Init(100, 100, 10) end)()
    full()
    local o = g:SetObject(nil, 1, 5, 5, 1)
    coroutine.wrap(function() g:SetObject(o, 1, 50, 50, 1) end)()
    full()
    local hits = g:QueryObjects(nil, 50, 50, 5, 0, 0)
    assert(hits[1] ~= nil, "an object moved from inside a coroutine")
    made.grid:Init(100, 100, 10)
    local other = made.grid:SetObject(nil, 2, 5, 5, 1)
    g:SetObject(other, 2, 70, 70, 1)  -- leaves the coroutine's grid for g
    assert(made.grid:QueryObjects(nil, 5, 5, 5, 0, 0)[2] == nil and g:QueryObjects(nil, 70, 70, 5, 0, 0)[2] ~= nil)
    made.astar:Init(8, 8, 1, 1, 0)
    made.astar:SetWalkabilityPoint(1.5, 1.5, 0, 2)
    assert(made.astar:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0))
    made.astar2:Init(8, 8, 1, 1, 0)
    assert(made.astar2:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0))
    local body = made.physics:CreateBody({type = 2, awake = true, active = true, gravityScale = 1})
    body:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
    local ground = made.physics:CreateBody({position = {0, 3}, active = true})
    ground:CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}})
    local touched = 0
    function made.physics:OnBegin() touched = touched + 1 end
    made.physics:SetBeginContactMessage("OnBegin")
    for _ = 1, 60 do made.physics:Step(1 / 30, 8, 3) end
    assert(touched > 0, "contact callbacks of a world made in a coroutine")
    -- A world stepped from inside another coroutine calls back on that coroutine.
    local inside
    function made.physics:OnBegin() inside = not select(2, coroutine.running()) end
    body:SetPos({0, 0})
    coroutine.wrap(function() for _ = 1, 60 do made.physics:Step(1 / 30, 8, 3) end end)()
    assert(inside == true)
    for _, w in pairs(made) do w:Release() end
    g:Release()
end

-- A finaliser that releases the dungeon's map while getMap builds its table, and a room table whose
-- metamethod releases the grid it is about to be used with.
do
    assert(dungeon.init(7, 64, 64))
    local armed = true
    local function arm()
        setmetatable({}, {__gc = function()
            if armed then
                dungeon.release()
                arm()
            end
        end})
    end
    arm()
    -- A step of the collector at every allocation, so the finaliser runs inside the calls.
    collectgarbage("incremental", 0, 1000, 0)
    for _ = 1, 20 do
        assert(type(dungeon.getMap()) == "table")
        assert(type(dungeon.analyzeMap(1)) == "table")
        assert(dungeon.init(7, 64, 64))
    end
    armed = false
    collectgarbage("incremental", 200, 100, 13)
    full()
    local dig = dungeon.beginDig()
    local spec = setmetatable({}, {__index = function()
        pcall(dungeon.releaseGrid, dig)
        return nil
    end})
    local ok = pcall(dungeon.addFirstRoom, dig, spec)
    assert(not ok, "a grid released while its room table was read is refused")
    dungeon.release()
end

-- Objects a script drops without releasing them keep running, tables and all: every kind is still in a weak table
-- after two full collections, a body kept alone still moves with its world. Released, they let go of their tables.
do
    local weak = setmetatable({}, {__mode = "v"})
    local kept
    do
        local w = physics.createWorld()
        local ball = w:CreateBody({type = 2, awake = true, active = true, gravityScale = 1})
        local other = w:CreateBody({type = 2, position = {3, 0}})
        local fixture = ball:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
        local joint = w:CreateJoint({type = 1, Initialize = {ball, other, {1, 0}}, bodyA = ball, bodyB = other})
        local a, b, g = astar.createWorld(), astar2.createWorld(), grid.createWorld()
        a:Init(8, 8, 1, 1, 0)
        b:Init(8, 8, 1, 1, 0)
        g:Init(80, 80, 10)
        weak.world, weak.body, weak.fixture, weak.joint = w, other, fixture, joint
        weak.astar, weak.astar2, weak.grid = a, b, g
        kept = ball
    end
    local names = {"world", "body", "fixture", "joint", "astar", "astar2", "grid"}
    full()
    for _, name in ipairs(names) do
        assert(weak[name] and weak[name].this, name .. " dropped without Release was collected")
    end
    for _ = 1, 10 do weak.world:Step(1 / 30, 8, 3) end
    assert(kept.this and kept:GetPos().y > 0, "a body kept alone falls with its dropped world")
    assert(weak.astar:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0) and weak.astar2:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0))
    assert(weak.grid:QueryObjects(nil, 5, 5, 5, 0, 0) ~= nil)
    for _, name in ipairs({"world", "astar", "astar2", "grid"}) do weak[name]:Release() end
    full()
    for _, name in ipairs(names) do assert(weak[name] == nil, name .. " kept after Release") end
    assert(kept.this == nil)
end

-- A world whose table and box a callback drops goes on (it lives until released), and so does its step.
do
    local w = physics.createWorld()
    local floor = w:CreateBody({position = {0, 3}, active = true})
    floor:CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}})
    local ball = w:CreateBody({type = 2, awake = true, active = true, gravityScale = 1})
    ball:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
    local box = w.this
    function w:OnBegin()
        self:Release()   -- refused: the world is stepping
        self.this = nil  -- no script reaches the world through its table any more
        full()
    end
    w:SetBeginContactMessage("OnBegin")
    for _ = 1, 60 do w:Step(1 / 30, 8, 3) end
    assert(ball:GetPos() ~= nil and floor:GetPos() ~= nil, "a dropped world lives until released")
    getmetatable(w).__index.Release(box)
    assert(ball:GetPos() == nil and floor:GetPos() == nil)
end

-- A metamethod of an argument, or a finaliser run by a collection step inside the call, releases the world the
-- method works on (or destroys its object): the method finishes on live memory and the world goes as it returns.
do
    local function physicsWorld()
        local w = physics.createWorld()
        local ground = w:CreateBody({position = {0, 3}, active = true})
        local ball = w:CreateBody({type = 2, awake = true, active = true, gravityScale = 1})
        local fixture = ball:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
        local mouse = w:CreateJoint({type = 5, bodyA = ground, bodyB = ball, target = {0, 0}, maxForce = 10})
        return w, ball, fixture, mouse
    end
    local cases = {
        -- name, make() -> world, object; call(object, argument) with the hostile argument where the method reads it
        {"physics world QueryAABB", function() local w = physicsWorld(); return w, w end,
         function(w, arg) w:QueryAABB({}, arg) end},
        {"physics body SetPos", function() local w, ball = physicsWorld(); return w, ball end,
         function(ball, arg) ball:SetPos(arg) end},
        {"physics body DestroyFixture", function() local w, ball = physicsWorld(); return w, ball end,
         function(ball, arg) ball:DestroyFixture(arg) end},
        {"physics fixture TestPoint", function() local w, _, f = physicsWorld(); return w, f end,
         function(f, arg) f:TestPoint(arg) end},
        {"physics joint SetTarget", function() local w, _, _, j = physicsWorld(); return w, j end,
         function(j, arg) j:SetTarget(arg) end},
        {"astar Goto", function() local w = astar.createWorld(); w:Init(8, 8, 1, 1, 0); return w, w end,
         function(w, arg) w:Goto(0, arg, {6.5, 6.5}, 0) end},
        {"astar2 Goto", function() local w = astar2.createWorld(); w:Init(8, 8, 1, 1, 0); return w, w end,
         function(w, arg) w:Goto(0, arg, {6.5, 6.5}, 0) end},
        -- grid methods read numbers strictly (no metamethod): SetObject's new object is the allocation
        {"grid SetObject", function() local g = grid.createWorld(); g:Init(100, 100, 10); return g, g end,
         function(g) g:SetObject(nil, 1, 5, 5, 1) end},
    }
    -- What happens to the world while the call reads its argument: released through its table or through a kept
    -- box, by a finaliser of the collection the read runs, or its table's box dropped in a full collection (the
    -- world lives on: it is released through the kept box afterwards).
    local routes = {
        function(w) w:Release() end,
        function(w, box) getmetatable(w).__index.Release(box) end,
        function(w)
            setmetatable({}, {__gc = function() w:Release() end})
            full()
        end,
        function(w)
            w.this = nil
            full()
        end,
    }
    for _, case in ipairs(cases) do
        local name, make, call = case[1], case[2], case[3]
        for r, route in ipairs(routes) do
            local w, object = make()
            local box = w.this
            local once = true
            local arg = setmetatable({}, {__index = function()
                if once then
                    once = false
                    route(w, box)
                end
                return 1
            end})
            if name:find("grid") then
                -- grid methods read numbers strictly (no metamethod): the finaliser runs at SetObject's allocation
                setmetatable({}, {__gc = function() route(w, box) end})
                collectgarbage("incremental", 0, 1000, 0)
                for _ = 1, 5000 do
                    if w.this == nil then break end
                    call(object)
                end
                collectgarbage("incremental", 200, 100, 13)
            else
                pcall(call, object, arg)
            end
            assert(w.this == nil, name .. ": the world went when the call returned, route " .. r)
            -- The route that only drops the table's box leaves the world alive: it is released through the box.
            pcall(getmetatable(w).__index.Release, box)
            w, object, box = nil, nil, nil
            full()
        end
    end
end

-- Dropped worlds live on; the state's close frees them, and the ones still referenced, each once.
for i = 1, 50 do
    local w = physics.createWorld()
    w:CreateBody({type = 2}):CreateFixture({shape = {type = 0, radius = 1}, density = 1})
    local a = astar.createWorld()
    a:Init(16, 16, 2, 1, 0)
    local b = astar2.createWorld()
    b:Init(16, 16, 2, 1, 0)
    local g = grid.createWorld()
    g:Init(100, 100, 10)
    g:SetObject(nil, i, 5, 5, 1)
    if i % 10 == 0 then KEEP = {w, a, b, g} end
end
full()
