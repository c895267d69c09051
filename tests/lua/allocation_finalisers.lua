-- An allocation of Lua memory can run a finaliser, and a finaliser can do anything a script can. Each case makes an
-- object or calls a method while a self-re-arming finaliser, with the collector tuned so that every allocation runs
-- a whole cycle, releases or destroys what the call works on at the call's first, second, ... allocation. The call
-- returns nothing or an object that is either dead (its `this` nil) or alive and answering; under the sanitizer
-- build a freed object read afterwards is the failure.

local physics = package.preload.physics()
local astar = package.preload.astar()
local astar2 = package.preload.astar2()
local grid = package.preload.grid()
local dungeon = package.preload.dungeon()

local function full()
    collectgarbage()
    collectgarbage()
end

-- The finaliser: while `calling`, its n-th run does `act`; it makes a new finalised table on every run.
local armed, calling, countdown, act, fired = false, false, 0, nil, false
local trap = {}
trap.__gc = function()
    if not armed then return end
    setmetatable({}, trap)
    if not calling then return end
    countdown = countdown - 1
    if countdown == 0 and act then
        fired = true
        act()
    end
end

-- Runs call() with act at its n-th finaliser run; the finaliser fired (false: the call allocates fewer times).
local function withFinaliser(n, action, call)
    countdown, act, fired, armed = n, action, false, true
    setmetatable({}, trap)
    collectgarbage("incremental", 1, 100, 63)
    collectgarbage()
    calling = true
    local results = table.pack(pcall(call))
    calling, armed = false, false
    collectgarbage("incremental", 200, 100, 13)
    full()
    assert(results[1], results[2])
    return fired, table.unpack(results, 2, results.n)
end

-- A table the call returned is dead, or its object still answers `probe`.
local function checkResult(result, probe)
    if type(result) ~= "table" then return end
    if result.this ~= nil then probe(result) end
end

-- Each case: a name, make() -> state, call(state) -> result, a list of actions on state, probe(result).
local function world()
    local w = physics.createWorld()
    local a = w:CreateBody({type = 2, active = true})
    local b = w:CreateBody({type = 2, active = true, position = {3, 0}})
    -- The definitions are made beforehand: the call's own allocations are the ones the finaliser runs at.
    return {w = w, a = a, b = b, bodyDef = {type = 2, active = true, position = {1, 1}},
            jointDef = {type = 3, bodyA = a, bodyB = b, Initialize = {a, b, {0, 0}, {3, 0}}},
            fixtureDef = {shape = {type = 0, radius = 1}, density = 1}}
end
local worldActions = {
    function(s) s.w:Release() end,
    function(s) s.w:DestroyBody(s.a) end,
    function(s) s.w:DestroyBody(s.b) end,
}
local function releaseLeft(s)
    if s.w and s.w.this then s.w:Release() end
end

local cases = {
    {"World:CreateBody", world, function(s) return s.w:CreateBody(s.bodyDef) end,
     worldActions, function(r) r:GetPos() r:SetAwake(true) end, releaseLeft},
    {"World:CreateJoint", world, function(s) return s.w:CreateJoint(s.jointDef) end,
     worldActions, function(r) r:GetBodyA() r:GetAnchorA() end, releaseLeft},
    {"Body:CreateFixture", world, function(s) return s.a:CreateFixture(s.fixtureDef) end,
     worldActions, function(r) r:GetBody() r:GetType() end, releaseLeft},
    {"Joint:GetBodyA", function()
        local s = world()
        s.j = s.w:CreateJoint(s.jointDef)
        return s
    end, function(s) return s.j:GetBodyA() end, worldActions, function(r) r:GetPos() end, releaseLeft},
    {"Fixture:GetBody", function()
        local s = world()
        s.f = s.a:CreateFixture(s.fixtureDef)
        return s
    end, function(s) return s.f:GetBody() end, worldActions, function(r) r:GetPos() end, releaseLeft},
    {"World:QueryAABB", function()
        local s = world()
        s.a:CreateFixture(s.fixtureDef)
        s.box = {-5, -5, 5, 5}
        s.w:Step(1 / 60, 1, 1)
        function s.w.found(_, fixture) fixture:GetBody() return true end
        return s
    end, function(s) s.w:QueryAABB("found", s.box) end, worldActions, nil, releaseLeft},
    {"grid:SetObject", function()
        local g = grid.createWorld()
        g:Init(80, 80, 10)
        return {g = g, o = g:SetObject(nil, 1, 5, 5, 1)}
    end, function(s) return s.g:SetObject(nil, 2, 15, 15, 1) end,
     {function(s) s.g:Release() end, function(s) s.g:RemoveObject(s.o) end}, nil,
     function(s) if s.g.this then s.g:Release() end end},
    {"grid:QueryObjects", function()
        local g = grid.createWorld()
        g:Init(80, 80, 10)
        g:SetObject(nil, 1, 5, 5, 1)
        return {g = g}
    end, function(s) return s.g:QueryObjects(nil, 5, 5, 3, 0, 0) end, {function(s) s.g:Release() end}, nil,
     function(s) if s.g.this then s.g:Release() end end},
}
for _, module in ipairs({{"astar", astar, "GetPathPos"}, {"astar2", astar2, "Gotolist"}}) do
    local name, lib = module[1], module[2]
    cases[#cases + 1] = {name .. ":Goto", function()
        local w = lib.createWorld()
        w:Init(8, 8, 1, 1, 1)
        return {w = w, from = {0.5, 0.5}, to = {6.5, 6.5}}
    end, function(s)
        s.w:Goto(0, s.from, s.to, 1)
        return s.w:GetPathPos(0, 1)
    end, {function(s) s.w:Release() end}, nil, function(s) if s.w.this then s.w:Release() end end}
end
cases[#cases + 1] = {"astar2:Gotolist", function()
    local w = astar2.createWorld()
    w:Init(8, 8, 1, 1, 1)
    return {w = w}
end, function(s) return s.w:Gotolist(0.5, 0.5, 6.5, 6.5) end, {function(s) s.w:Release() end}, nil,
    function(s) if s.w.this then s.w:Release() end end}
cases[#cases + 1] = {"dungeon.getMap", function()
    assert(dungeon.init(7, 32, 32))
    return {}
end, function() return dungeon.getMap() end, {function() dungeon.release() end}, nil, function() end}
cases[#cases + 1] = {"dungeon.createGrid", function()
    assert(dungeon.init(7, 32, 32))
    return {grid = dungeon.createGrid()}
end, function(s) return dungeon.designRoom(s.grid, 1) end,
    {function() dungeon.release() end, function(s) dungeon.releaseGrid(s.grid) end}, nil, function() end}

local runs = 0
for _, case in ipairs(cases) do
    local name, make, call, actions, probe, finish = table.unpack(case)
    for a, action in ipairs(actions) do
        -- Every allocation point of the call in turn, until the call allocates fewer times than that.
        for n = 1, 64 do
            local s = make()
            local fired, result = withFinaliser(n, function() action(s) end, function() return call(s) end)
            if probe then checkResult(result, probe) end
            finish(s)
            s, result = nil, nil
            full()
            runs = runs + 1
            if not fired then break end
            assert(n < 64, name .. ", action " .. a .. ": the call still allocates after 64 finaliser runs")
        end
    end
end
assert(runs > #cases)
