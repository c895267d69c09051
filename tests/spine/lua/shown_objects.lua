-- Items showing the modules' objects (MovieClip:CreateObject) as they leave, removed themselves or with their clip:
-- skeletons and emitters are finalised with the item; worlds (and a world's body) have no finaliser, so they work on
-- through the leave and two full collections, until released.
local physics = package.preload.physics()
local astar = package.preload.astar()
local astar2 = package.preload.astar2()
local grid = package.preload.grid()
local spine = package.preload.spine()

local function full()
  collectgarbage()
  collectgarbage()
end

-- A child clip of a clip in sprite mode leaves as soon as it is removed.
local outer = game:CreateEmptyMovieClip("shownOuter")
outer:SetSpriteMode(true)
local roads = {
  item = function(value, name)
    game:CreateObject(value, name):Remove()
  end,
  clip = function(value, name)
    local holder = outer:CreateEmptyMovieClip(name .. "Holder")
    holder:CreateObject(value, name)
    holder:Remove()
  end,
}

-- name, make() -> object to show, works(object) -> true while its native object answers
local lasting = {
  {"physics world", function()
    local w = physics.createWorld()
    w:SetGravity(0, 10)
    w:CreateBody({type = 2}):CreateFixture({shape = {type = 0, radius = 1}, density = 1})
    return w
  end, function(w)
    w:Step(1 / 30, 8, 3)
    return select(2, w:GetGravity()) == 10
  end},
  {"physics body", function()
    local w = physics.createWorld()
    local body = w:CreateBody({type = 2, position = {3, 4}})
    body.world = w
    return body
  end, function(body) return body:GetPos().x == 3 end},
  {"astar world", function()
    local w = astar.createWorld()
    w:Init(8, 8, 1, 1, 0)
    return w
  end, function(w) return w:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0) == true end},
  {"astar2 world", function()
    local w = astar2.createWorld()
    w:Init(8, 8, 1, 1, 0)
    return w
  end, function(w) return w:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0) == true end},
  {"grid world", function()
    local g = grid.createWorld()
    g:Init(80, 80, 10)
    g:SetObject(nil, 7, 5, 5, 1)
    return g
  end, function(g) return g:QueryObjects(nil, 5, 5, 5, 0, 0)[7] ~= nil end},
}

for road, leave in pairs(roads) do
  local weak = setmetatable({}, {__mode = "v"})
  for i, case in ipairs(lasting) do
    local name, make, works = case[1], case[2], case[3]
    local object = make()
    assert(works(object), name .. " before it is shown")
    leave(object, "lasting" .. i .. road)
    assert(rawget(object, "this") ~= nil, name .. " lost `this` as its item left (" .. road .. ")")
    weak[name] = object
  end
  full()
  for _, case in ipairs(lasting) do
    local name, works = case[1], case[3]
    local object = weak[name]
    assert(object and rawget(object, "this") ~= nil, name .. " went after its item left (" .. road .. ")")
    assert(works(object), name .. " stopped working after its item left (" .. road .. ")")
  end
  for _, case in ipairs(lasting) do
    local object = weak[case[1]]
    ;(object.world or object):Release()
    assert(rawget(object, "this") == nil, case[1] .. " after Release")
  end
end

-- Skeletons and emitters go with the item: `this` is nil, every method does nothing, a kept box is dead.
local going = {
  {"skeleton", function()
    local s = assert(spine.buildSkeleton("media/spine/hero.json", "media/spine/hero.atlas"))
    s:update(0)
    return s
  end, function(s) return s:getAnimationList() end},
  {"emitter", function()
    local e = assert(spine.buildEmitter("media/fx/plain.json"))
    e:update(0.5)
    return e
  end, function(e) return e:getParticleCount() end},
}
for road, leave in pairs(roads) do
  for i, case in ipairs(going) do
    local name, make, probe = case[1], case[2], case[3]
    local object = make()
    assert(probe(object) ~= nil, name .. " before it is shown")
    local class = getmetatable(object).__index
    local box = rawget(object, "this")
    leave(object, "going" .. i .. road)
    assert(rawget(object, "this") == nil, name .. " kept `this` as its item left (" .. road .. ")")
    assert(select("#", probe(object)) == 0 and select("#", probe(setmetatable({this = box}, {__index = class}))) == 0,
           name .. " answers after its item left (" .. road .. ")")
  end
end

-- Worlds whose items left, dropped without Release: the state's close frees each once (the sanitizer build checks).
for i, case in ipairs(lasting) do
  roads.item(case[2](), "dropped" .. i)
end
full()
