-- Makes, runs and releases worlds of every module kind (physics, astar, astar2, grid) for SOAK_SECONDS (a global,
-- default 600) and writes the process's resident size to stderr every SOAK_REPORT seconds (default 10); the resident
-- size must stay flat. Run by tools/world-soak.sh, which sets the globals.
local preload = package.preload
local physics, astar, astar2, grid = preload.physics(), preload.astar(), preload.astar2(), preload.grid()

local seconds = tonumber(SOAK_SECONDS) or 600
local every = tonumber(SOAK_REPORT) or 10
local madeInCoroutine

local function print(text) io.stderr:write(text, "\n") end

local function rssKiB()
    local f = io.open("/proc/self/statm")
    if not f then return -1 end
    local _, resident = f:read("n", "n")
    f:close()
    return resident * 4
end

local function churn(i)
    local w = physics.createWorld()
    local floor = w:CreateBody({position = {0, 10}, active = true})
    floor:CreateFixture({shape = {type = 2, SetAsBox = {20, 0.5}}})
    for k = 1, 10 do
        local b = w:CreateBody({type = 2, position = {k - 5, 0}, awake = true, active = true, gravityScale = 1})
        b:CreateFixture({shape = {type = 0, radius = 0.4}, density = 1})
    end
    for _ = 1, 3 do w:Step(1 / 30, 8, 3) end
    local a = astar.createWorld()
    a:Init(64, 64, 2, 1, 0)
    a:CalcWalkability(3, false)
    a:Goto(0, {0.5, 0.5}, {60.5, 60.5}, 0)
    local b = astar2.createWorld()
    b:Init(64, 64, 2, 1, 0)
    b:Goto(0, {0.5, 0.5}, {60.5, 60.5}, 0)
    local g = grid.createWorld()
    g:Init(640, 640, 10)
    for k = 1, 20 do g:SetObject(nil, k, k * 30, k * 30, 15) end
    -- Every third round keeps a copy of a box past the release, every fifth makes one world inside a coroutine.
    if i % 3 == 0 then KEPT = g.this end
    if i % 5 == 0 then coroutine.wrap(function() madeInCoroutine = astar2.createWorld() end)() end
    w:Release()
    a:Release()
    b:Release()
    g:Release()
    if madeInCoroutine then
        madeInCoroutine:Release()
        madeInCoroutine = nil
    end
end

local start, nextReport, rounds = os.time(), 0, 0
print(string.format("world-soak: %d s, start RSS %d KiB", seconds, rssKiB()))
while os.time() - start < seconds do
    rounds = rounds + 1
    churn(rounds)
    if os.time() - start >= nextReport then
        collectgarbage()
        print(string.format("t=%4d s rounds=%7d RSS=%d KiB lua=%d KiB", os.time() - start, rounds, rssKiB(),
                            math.floor(collectgarbage("count"))))
        nextReport = nextReport + every
    end
end
collectgarbage()
print(string.format("world-soak: done, %d rounds, end RSS %d KiB", rounds, rssKiB()))
