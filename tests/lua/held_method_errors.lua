-- Errors of the methods that hold their object while they run (and of zlib's makers) read as a direct call's: the
-- caller's position, the argument counted without `self` for a method call, the name the function was called by;
-- an error raised under such a method has the method's own frame, by name, right below it. A hold ends with the
-- error, also when a coroutine dies of it.

local physics = package.preload.physics()
local astar = package.preload.astar()
local astar2 = package.preload.astar2()
local grid = package.preload.grid()

local function full()
    collectgarbage()
    collectgarbage()
end

local w = physics.createWorld()
local ground = w:CreateBody({position = {0, 3}, active = true})
local ball = w:CreateBody({type = 2, awake = true, active = true})
local fixture = ball:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
local joint = w:CreateJoint({type = 5, bodyA = ground, bodyB = ball, target = {0, 0}, maxForce = 10})
local a = astar.createWorld()
a:Init(8, 8, 1, 1, 0)
local b = astar2.createWorld()
b:Init(8, 8, 1, 1, 0)
local g = grid.createWorld()
g:Init(80, 80, 10)

-- Each call sits on the line its function starts on, where a direct call's error is placed.
local argumentErrors = {
    {function() g:QueryObjects(1, 2) end, "bad argument #3 to 'QueryObjects' (number expected, got no value)"},
    {function() g:RemoveObject({}) end, "bad argument #1 to 'RemoveObject' (GridObject expected, got table)"},
    {function() b:Raylist(1, {}) end, "bad argument #2 to 'Raylist' (number expected, got table)"},
    {function() b:Gotolist(0.5, 0.5, 2.5, "x") end, "bad argument #4 to 'Gotolist' (number expected, got string)"},
    {function() zlib.deflate("x") end, "bad argument #1 to 'deflate' (number expected, got string)"},
    {function() zlib.deflate(1, {}) end, "bad argument #2 to 'deflate' (number expected, got table)"},
}
for _, case in ipairs(argumentErrors) do
    local call, message = case[1], case[2]
    local info = debug.getinfo(call, "S")
    local want = info.short_src .. ":" .. info.linedefined .. ": " .. message
    local ok, got = pcall(call)
    assert(not ok and got == want, "got " .. tostring(got) .. ", want " .. want)
end

-- An argument whose metamethod raises: the frame below the metamethod is the method itself, named as called.
local function raise() error("raised while read") end
local raiseInfo = debug.getinfo(raise, "S")
local raiseFrame = "in function <" .. raiseInfo.short_src .. ":" .. raiseInfo.linedefined .. ">"
local function raising()
    return setmetatable({}, {__index = raise})
end
local underMethod = {
    {"QueryAABB", function(v) w:QueryAABB({}, v) end},
    {"SetPos", function(v) ball:SetPos(v) end},
    {"TestPoint", function(v) fixture:TestPoint(v) end},
    {"SetTarget", function(v) joint:SetTarget(v) end},
    {"Goto", function(v) a:Goto(0, v, {6.5, 6.5}, 0) end},
    {"Goto", function(v) b:Goto(0, v, {6.5, 6.5}, 0) end},
}
for _, case in ipairs(underMethod) do
    local name, call = case[1], case[2]
    local ok, trace = xpcall(call, debug.traceback, raising())
    assert(not ok, name)
    local below
    for line in trace:gmatch("[^\n]+") do
        if below == true then
            below = line
            break
        end
        if line:find(raiseFrame, 1, true) then below = true end
    end
    assert(below == "\t[C]: in method '" .. name .. "'", name .. ": " .. trace)
end

-- zlib.inflate reads its argument leniently; an error of its own has zlib.inflate itself as the first frame.
do
    local ok, trace = xpcall(zlib.inflate, debug.traceback, 100)
    assert(not ok and trace:match("stack traceback:\n([^\n]+)") == "\t[C]: in function 'zlib.inflate'", trace)
end

-- A hold that an error ended lets a release take effect at once; so does one of a coroutine that died of the error,
-- once the coroutine is closed or collected (the state's close frees nothing twice either way).
for _, finish in ipairs({"close", "collect"}) do
    local victim = grid.createWorld()
    victim:Init(80, 80, 10)
    local co = coroutine.create(function() victim:QueryObjects(1, 2) end)
    local ok, err = coroutine.resume(co)
    assert(not ok and err:find("bad argument #3 to 'QueryObjects'", 1, true), err)
    victim:Release()
    assert(victim.this == nil)
    if finish == "close" then assert(coroutine.close(co) == false) end
    co = nil
    full()
end
-- A coroutine that dies inside a held method and is still referenced when the state closes.
DEAD = coroutine.create(function() b:Raylist(1, {}) end)
assert(not coroutine.resume(DEAD))
b:Release()

w:Release()
a:Release()
g:Release()
