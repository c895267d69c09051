-- Objects made inside a coroutine: each route that makes, finds or drops an object runs in a coroutine that then
-- ends and is collected; the caller must have got the object, the owner's object must hold it under its name, and
-- it must work as one made on the main thread, now and frames later.
local spine = package.preload.spine()
local physics = package.preload.physics()
local grid = package.preload.grid()
local astar = package.preload.astar()
local astar2 = package.preload.astar2()
local dungeon = package.preload.dungeon()
local J, A, B = "media/spine/hero.json", "media/spine/hero.atlas", "media/fx/basic.json"

local function full()
  collectgarbage()
  collectgarbage()
end

-- Runs the maker in a coroutine that ends and is collected before its results are handed back: false and the
-- error when the maker failed.
local function inCoroutine(make)
  local results
  local co = coroutine.create(function() results = table.pack(make()) end)
  local ok, err = coroutine.resume(co)
  co = nil
  full()
  if not ok then return false, err end
  return true, table.unpack(results, 1, results.n)
end

local function eq(got, want, what) assert(got == want, what .. ": got " .. tostring(got) .. ", want " .. tostring(want)) end

-- A display object registered in `owner` under `name`, alive and movable.
local function placed(o, owner, name, what)
  assert(type(o) == "table" and o.this, what .. ": no live object came back")
  eq(rawget(owner, name), o, what .. " under its name")
  eq(o.parent, owner, what .. ".parent")
  o:SetX(7)
  eq(o:GetX(), 7, what .. " moved")
end

-- The global `this` while the class's onLoad runs, by the method's self.
loadedThis = {}
function SpinClass(o)
  function o:onLoad() loadedThis[self] = this end
end
local HOLDER_KEY = 1  -- Holder is the movie's first symbol

local later = {}  -- checks repeated frames later, after the engine advanced the objects
local display = {
  {"AddSymbol with named children", function() return game:AddSymbol("Holder", "coHolder") end, function(h)
    placed(h, game, "coHolder", "AddSymbol")
    placed(h.hline, h, "hline", "its line")
    placed(h.inner, h, "inner", "its clip")
    placed(h.inner.blade, h.inner, "blade", "its clip's line")
  end},
  {"child found by name", function()
    local h = game:AddSymbol("Holder", "coFound")
    return h.hline, h.inner
  end, function(line, inner)
    placed(line, game.coFound, "hline", "line found in the coroutine")
    placed(inner, game.coFound, "inner", "clip found in the coroutine")
  end},
  {"handler's this", function() return game:AddSymbol("Spin", "coSpin") end, function(s)
    placed(s, game, "coSpin", "AddSymbol of a class")
    eq(loadedThis[s], s, "`this` in onLoad")
  end},
  {"AddSymbolWithKey", function() return game:AddSymbolWithKey(HOLDER_KEY, "coKeyed") end, function(h)
    placed(h, game, "coKeyed", "AddSymbolWithKey")
    placed(h.hline, h, "hline", "its line")
  end},
  {"AddMovie", function() return game:AddMovie("second.kelo", "coMovie", true) end, function(m)
    placed(m, game, "coMovie", "AddMovie")
    placed(m.square, m, "square", "the added movie's own clip")
  end},
  {"CreateEmptyMovieClip", function() return game:CreateEmptyMovieClip("coEmpty") end, function(c)
    placed(c, game, "coEmpty", "CreateEmptyMovieClip")
    placed(c:AddSymbol("Spin", "spun"), c, "spun", "a symbol added to it afterwards")
  end},
  {"AddLabel", function() return game:AddLabel(100, 20, "", "text", 12, 0, "coLabel") end, function(l)
    placed(l, game, "coLabel", "AddLabel")
  end},
  {"AddShapeImage", function() return game:AddShapeImage("coImage") end, function(i)
    placed(i, game, "coImage", "AddShapeImage")
  end},
  {"CreateObject", function() return game:CreateObject({}, "coObject") end, function(o)
    placed(o, game, "coObject", "CreateObject")
  end},
  {"Duplicate of a clip", function() return game.stage:Duplicate("coCopy") end, function(c)
    placed(c, game, "coCopy", "Duplicate")
    placed(c.hline, c, "hline", "the copy's line")
  end},
  {"Duplicate of a sound", function() return game:AddSymbol("Beep", "coBeep0"):Duplicate("coBeep") end, function(s)
    assert(type(s) == "table" and s.this, "Duplicate of a sound: no live object came back")
    eq(rawget(game, "coBeep"), s, "the sound's copy under its name")
    eq(s:GetName(), "coBeep", "the sound's copy")
  end},
  {"ChangeSymbol", function()
    local h = game:AddSymbol("Holder", "coChanged")
    h:ChangeSymbol("Holder2")
    return h
  end, function(h)
    placed(h, game, "coChanged", "the changed clip")
    placed(h.other, h, "other", "a child of the new symbol")
    eq(rawget(h, "hline"), nil, "the old symbol's child")
  end},
  {"GotoAndStop with run", function()
    local f = game:AddSymbol("Frames", "coFrames")
    f:GotoAndStop(2, true)
    return f
  end, function(f)
    placed(f, game, "coFrames", "the clip")
    eq(f:GetCurrentFrame(), 2, "the frame jumped to")
  end},
}
-- Objects made on the main thread (a Holder with a child "kid"), renamed, removed and cleared inside a coroutine.
local dropped = {
  {"SetName", function(o) o:SetName("coRenamed") end, function(o)
    eq(rawget(game, "coRenamed"), o, "the new name")
    eq(rawget(game, "coToDrop1"), nil, "the old name")
    o:SetX(3)
    eq(o:GetX(), 3, "renamed object moved")
  end},
  {"Remove", function(o) o:Remove() end, function(o)
    eq(o.this, nil, "a removed clip's this")
    eq(rawget(game, "coToDrop2"), nil, "a removed clip's name")
  end},
  {"Clear", function(o) o:Clear() end, function(o, kid)
    eq(kid.this, nil, "a cleared child's this")
    eq(rawget(o, "kid"), nil, "a cleared child's name")
    placed(o, game, "coToDrop3", "the cleared clip")
  end},
}

local modules = {
  {"physics world, bodies, fixtures and joints", function()
    local w = physics.createWorld()
    local ball = w:CreateBody({type = 2, position = {0, 0}, awake = true, active = true, gravityScale = 1})
    ball:CreateFixture({shape = {type = 0, radius = 1}, density = 1})
    local ground = w:CreateBody({position = {0, 3}, active = true})
    ground:CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}})
    local anchor = w:CreateBody({type = 2, position = {8, 0}})
    local joint = w:CreateJoint({type = 1, Initialize = {ground, anchor, {8, 3}}, bodyA = ground, bodyB = anchor})
    function w:OnBegin() self.touched = (self.touched or 0) + 1 end
    w:SetBeginContactMessage("OnBegin")
    return w, ball, joint, ground
  end, function(w, ball, joint, ground)
    for _ = 1, 60 do w:Step(1 / 30, 8, 3) end
    assert((w.touched or 0) > 0, "contact callbacks")
    assert(ball:GetPos().y > 0, "the ball fell")
    eq(joint:GetBodyA(), ground, "the joint's body")
  end},
  {"grid", function()
    local g = grid.createWorld()
    g:Init(100, 100, 10)
    return g, g:SetObject(nil, 1, 50, 50, 1)
  end, function(g, o)
    for _, at in ipairs({20, 50}) do
      g:SetObject(o, 1, at, at, 1)
      assert(g:QueryObjects(nil, at, at, 5, 0, 0)[1] ~= nil, "the grid's object moved")
    end
  end},
  {"astar", function()
    local w = astar.createWorld()
    w:Init(8, 8, 1, 1, 0)
    return w
  end, function(w)
    w:SetWalkabilityPoint(1.5, 1.5, 0, 2)
    assert(w:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0), "astar path")
  end},
  {"astar2", function()
    local w = astar2.createWorld()
    w:Init(8, 8, 1, 1, 0)
    return w
  end, function(w) assert(w:Goto(0, {0.5, 0.5}, {6.5, 6.5}, 0), "astar2 path") end},
  {"skeleton and its listener", function()
    local s = spine.buildSkeleton(J, A, 1, true)
    function s:onEvent() self.seen = (self.seen or 0) + 1 end
    s:enableEvent("onEvent")
    return s
  end, function(s)
    s.seen = 0
    s:setAnimation(0, "walk", true)
    for _ = 1, 30 do spine.advanceTime(0.05) end
    assert(s.seen > 0, "events of the skeleton")
  end},
  {"emitter", function() return spine.buildEmitter(B, false, true) end, function(e)
    assert(e:update(0.2) == 1 and e:getParticleCount() > 0, "the emitter emits")
  end},
  {"emitter shown by an Object item", function()
    local e = spine.buildEmitter(B)
    return e, game:CreateObject(e, "coShown")
  end, function(e, o)
    placed(o, game, "coShown", "the emitter's item")
    assert(e:getParticleCount() >= 0)
  end},
  {"dungeon grid", function()
    assert(dungeon.init(7, 32, 32))
    return dungeon.beginDig()
  end, function(dig)
    dungeon.setGrid(dig, 3, 3, 5)
    eq(dungeon.getGrid(dig, 3, 3), 5, "the dig grid")
  end},
}

local failures = {}
local function try(what, f, ...)
  local ok, err = pcall(f, ...)
  if not ok then failures[#failures + 1] = what .. ": " .. tostring(err) end
end

-- Runs a case's maker in a coroutine and its check on what came back; what passed is checked again later.
local function run(case)
  local got = table.pack(inCoroutine(case[2]))
  if not got[1] then
    failures[#failures + 1] = case[1] .. " (in the coroutine): " .. tostring(got[2])
    return
  end
  try(case[1], case[3], table.unpack(got, 2, got.n))
  later[#later + 1] = {case[1], case[3], table.pack(table.unpack(got, 2, got.n))}
end
for _, case in ipairs(display) do run(case) end
for i, case in ipairs(dropped) do
  local o = game:AddSymbol("Holder", "coToDrop" .. i)
  local kid = o:AddSymbol("Spin", "kid")
  local ok, err = inCoroutine(function() case[2](o) end)
  if ok then try(case[1] .. " in a coroutine", case[3], o, kid) else failures[#failures + 1] = case[1] .. ": " .. err end
end
for _, case in ipairs(modules) do run(case) end

-- Frames later the objects are still there and work (the display checks run again; the modules' once more).
local frames = 0
function game:onEnterFrame()
  frames = frames + 1
  if frames ~= 3 then return end
  full()
  for _, entry in ipairs(later) do try(entry[1] .. " (frames later)", entry[2], table.unpack(entry[3], 1, entry[3].n)) end
  trace("made_in_coroutine: " .. (#failures == 0 and "ok" or table.concat(failures, "; ")))
end
