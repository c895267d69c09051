-- The interpreter of lua_api_fuzz: its input is a program of API calls on the objects a game can reach. Called
-- with (program, family, input, log, drawing, fault) where input(kind, a, b) hands pointer and key events to the
-- player; returns a step function that runs the program up to its next frame and answers how many frames to play
-- (0: the program ended).
--
-- A program is a byte string read from the front. Each op is one byte (its value modulo the op count) and its
-- operands. "obj" bytes pick an entry of the object pool: live objects, removed or released ones (they stay in the
-- pool), objects made inside coroutines and handlers, kept `this` boxes and module tables; 0 is the newest entry,
-- 1 the one before. "method" bytes pick a
-- function of the entry's class, enumerated from the class's real method table (metamethods included) and sorted by
-- name, so methods bound later are reached without touching this file. "arg" bytes pick a hostile value or an
-- object of the pool. A "body" is a length byte and that many bytes: a sub-program run by a handler, a callback, a
-- coroutine or a finaliser each time it is called. An "action" list (a count byte, then a verb byte and a role byte
-- per action) is a tree operation run from inside another one: by a handler on an object or on its whole class, or by
-- a metamethod of a hostile argument while the method under way reads it; roles name the object it works on (the
-- handler's self or the receiver of the call under way, its owner, the root, another clip of the pool). A "deed" list
-- is such an action list whose verbs also reach resources: the physics worlds and bodies, skeletons, emitters, images,
-- the resource caches and the labels looked up through onFindLanguage. Deeds run from onFindLanguage (in the middle
-- of the draw), from finalisers armed at every allocation point and from the program itself.
-- drawing() answers the number of the draw under way (0 outside the draw); fault(text) ends the run as a crash.
local program, family, input, log, drawing, fault = ...
local byteAt, floor, sort = string.byte, math.floor, table.sort

local physics = package.preload.physics()
local grid = package.preload.grid()
local astar = package.preload.astar()
local astar2 = package.preload.astar2()
local spine = package.preload.spine()
local dungeon = package.preload.dungeon()

local pool = {}     -- {v = value, methods = sorted {name, function} list}
local suspended = {}  -- coroutines that yielded, resumed at the next frame
local bodyCoroutines = setmetatable({}, {__mode = "k"})
local depth = 0     -- nesting of bodies run from handlers, callbacks, coroutines and finalisers
local latest = function() end  -- the function of the latest body, handed out as a callback value

-- Methods of a value: every function reachable through its metatable (and that table's __index chain), or for a
-- plain table (a module) its own functions. Cached per table.
-- Left out: lookups that reach the network.
local skipped = {async_getaddrinfo = true}
local methodCache = setmetatable({}, {__mode = "k"})
local function methodsOf(v)
  local t = type(v)
  local source = (t == "table" or t == "userdata") and getmetatable(v) or nil
  if t == "table" and source == nil then source = v end
  if type(source) ~= "table" then return {} end
  local cached = methodCache[source]
  if cached then return cached end
  local seen, list, at = {}, {}, source
  for _ = 1, 4 do
    for k, f in pairs(at) do
      if type(k) == "string" and type(f) == "function" and not seen[k] and not skipped[k] then
        seen[k] = true
        list[#list + 1] = {k, f}
      end
    end
    local index = rawget(at, "__index")
    if type(index) ~= "table" or index == at then break end
    at = index
  end
  sort(list, function(a, b) return a[1] < b[1] end)
  methodCache[source] = list
  return list
end

local function add(v, methods)
  if v == nil or #pool >= 200 then return end
  pool[#pool + 1] = {v = v, methods = methods or methodsOf(v)}
end

-- Everything a call handed back that has methods (or is a light userdata handle) joins the pool.
local function addResults(ok, ...)
  if not ok then return end
  for i = 1, math.min(select("#", ...), 4) do
    local r = select(i, ...)
    local t = type(r)
    if t == "lightuserdata" or ((t == "table" or t == "userdata") and getmetatable(r) ~= nil) then add(r) end
  end
end

local names = {"a", "b", "hline", "placed", "", "inner", string.rep("n", 40)}
local nameAt = 0
local made = 0  -- objects made so far, for makers that vary their kind
local making = false  -- a maker is under way
local finalisedInside = 0  -- armed finalisers run since the latest maker or call began
-- Runs of armed finalisers per input: each may come after a whole collection, so past this many the finalisers stop
-- arming again and the collector gets its usual tuning back (an input stays within seconds).
local armedRuns, maxArmedRuns, tuned = 0, 256, false
-- Their bodies run in the first runs only: a body may make a world and sweep its methods, and run after run that
-- under whole collections took minutes an input.
local maxArmedBodies = 16
-- Bodies run at most maxBodies times per input: Lua runs no hook inside a finaliser, so the instruction budget cannot
-- stop a finaliser that leaves another finaliser behind it, run after run.
local bodies, maxBodies = 0, 5000
local function untune()
  -- Spent bodies stop the finalisers too: the tuning must not outlive them.
  if tuned and (armedRuns >= maxArmedRuns or bodies >= maxBodies) then
    tuned = false
    collectgarbage("incremental", 200, 100, 13)
  end
end
local maxMade = 500
local function name()
  nameAt = nameAt + 1
  return names[nameAt % #names + 1]
end

-- Hostile values. Tables are made fresh where the callee might keep or change them.
local long = string.rep("W", 3000)
local huge = string.rep("word ", 13000)  -- 64 KB: label layout must stay bounded
local points = {}
for i = 1, 300 do points[i] = {i * 1.5, (i % 7) * 3} end
local target = setmetatable({}, {__index = function() return function(...) return latest(...) end end})
local constants = {
  false, true, 0, 1, -1, 2, 3, 7, 0.5, -0.5, 255, 256, 1e-300, 2^31 - 1, 2^31, -2^31, 2^32, 2^53, 1e12, -1e12, 1e30,
  -1e30, 1e308, -1e308, math.huge, -math.huge, 0 / 0, -0.0, math.maxinteger, math.mininteger, 3.4028235e38, 16843009,
  "", "a", "cb", "0", "12", "start", "end", "wave", "idle", "jump", "right", "head", "root", "default",
  "Holder", "Spin", "Widget", "Checker", "Click", "Theme", "nosuch", "hline", "placed",
  "checker.png", "media/image/checker.png", "movies/orbit.kelo", "media/spine/figure.json",
  "media/spine/figure.atlas", "media/fx/sparks.json", "media/sound/click.wav", "DejaVuSans.ttf",
  "<t>x<b color=\"ff00ff00\" size=\"40\">y</b><br/><img>checker.png</img><sp size=\"9\"/></t>",
  "\255\254\0\1", "a\0b", "%s%n%d", string.rep("\n", 50), long, huge, "top", "sub", "xor", "count", "texture",
  function() return {} end, function() return {1, 2} end, function() return {x = 3, y = -4} end,
  function() return {0, 0, 10, 10} end, function() return {1e308, -1e308, 0 / 0, 1} end,
  function() return {{0, 0}, {10, 10}, {20, 0}} end, function() return points end,
  function() return {type = 2, position = {x = 5, y = 5}, linearVelocity = {x = 1e9, y = 0 / 0}} end,
  function() return {shape = {type = 0, radius = 1e30}, density = -1} end,
  function() return {shape = {type = 2, Set = {{0, 0}, {0, 0}, {1e-9, 0}}}} end,
  function() return {shape = {type = 3, CreateChain = {{0, 0}, {0.001, 0}, {5, 5}}}} end,
  function() return {particle = "media/fx/sparks.json", key = "k", dt = 1e9, loop = true} end,
  function() return {skeleton = "media/spine/figure.json", atlas = "media/spine/figure.atlas", ani = "wave"} end,
  function() return {roomType = 9, corridorChance = 100, fillDig = -1e9} end,
  function() return {LAKE_FREQUENCES = {1e9, -1, 0 / 0}, DOOR_PERCENT = 200} end,
  function() return setmetatable({}, {__index = function() error("poisoned") end}) end,
}
local valueMakers = {}  -- functions among the constants stand for fresh values; these are handed out as themselves
local functionValues = {
  function() return latest end, function() return target end, function() return tostring end,
  function() return print end, function() return coroutine.yield end,
  function() return coroutine.wrap(function() end) end, function() return string.gmatch("ab", ".") end,
  function() return _G end, function() return coroutine.create(function() end) end,
}
for i = 1, #constants do
  if type(constants[i]) == "function" then valueMakers[i] = constants[i] end
end
local constantCount = #constants + #functionValues

local function argValue(b)
  if b >= 176 and #pool > 0 then return pool[#pool - (b - 176) % #pool].v end
  local i = b % constantCount + 1
  if i > #constants then return functionValues[i - #constants]() end
  local maker = valueMakers[i]
  if maker then return maker() end
  return constants[i]
end

-- Objects of each family. A maker may use the pool; it returns what it made (nil is fine).
local function pick(className)
  for i = #pool, 1, -1 do
    local mt = getmetatable(pool[i].v)
    if type(mt) == "table" and rawget(mt, "__name") == className then return pool[i].v end
  end
end
local function clipOf() return pick("MovieClip") or game end
local function classOf(v)
  local t = type(v)
  local mt = (t == "table" or t == "userdata") and getmetatable(v)
  return type(mt) == "table" and rawget(mt, "__name") or nil
end
-- The world of each body and joint a world call or a maker made (for deeds that destroy them).
local worldOf = setmetatable({}, {__mode = "k"})
local function noteWorld(w, ...)
  if classOf(w) == "physics.body" then w = worldOf[w] end
  if classOf(w) ~= "physics" then return end
  for i = 1, select("#", ...) do
    local r = select(i, ...)
    if type(r) == "table" and worldOf[r] == nil then worldOf[r] = w end
  end
end
-- An emitter, registered and shown by an object item of the root.
local function shownEmitter()
  local e = spine.buildEmitter("media/fx/sparks.json", false, true)
  return e, e and game:CreateObject(e, name())
end
local makers = {
  display = {
    function() return game:AddSymbol("Holder", name()) end,
    function() return clipOf():CreateEmptyMovieClip(name()) end,
    function() return game:AddMovie("movies/orbit.kelo", name(), made % 2 == 0) end,
    function() return clipOf():AddSymbol("Spin", name()) end,
    function() return game:AddSymbol("Widget", name(), {1}) end,
    function() local h = game.placed return h, h and h.inner, h and h.hline end,
    function() return game.blinker, game.stroke, game.pic end,
    function() return game:AddSymbolWithKey(5, name()) end,
    function() return game end,
  },
  text = {
    function() return game:AddLabel(120, 30, "", "label text", 16, 1, name()) end,
    function() local i = game:AddShapeImage(name()) if i then i:NewImage(64, 64) i:AddBuffer(2, 0) end return i end,
    function() local i = game:AddShapeImage(name()) if i then i:SetImage("checker.png", true) end return i end,
    function() local h = game:AddSymbol("Holder", name()) return h and h.hlabel, h and h.himg, h and h.hpoly end,
    function() return game.title, game.img, game.poly end,
  },
  sound = {
    function() return game:AddSymbol("Click", name()) end,
    function() return game:AddSymbol("Theme", name()) end,
    function() return sys end,
  },
  physics = {
    function() return physics.createWorld() end,
    function()
      local w = pick("physics") or physics.createWorld()
      local b = w:CreateBody({type = made % 3, position = {x = made, y = 1}, active = made % 4 ~= 0})
      noteWorld(w, b)
      return b
    end,
    function()
      local b = pick("physics.body")
      local f = b and b:CreateFixture({shape = {type = made % 3 == 0 and 2 or 0, radius = 1, SetAsBox = {1, 1}},
                                       density = 1, friction = 0.3})
      noteWorld(b, f)
      return f
    end,
    function()
      -- A ball falling on the ground: contacts within a few steps, reported to the world's "cb".
      local w = physics.createWorld()
      local ground = w:CreateBody({type = 0, position = {x = 0, y = 10}, active = true})
      ground:CreateFixture({shape = {type = 2, SetAsBox = {50, 1}}})
      local ball = w:CreateBody({type = 2, position = {x = 0, y = 8.5}, awake = true, active = true})
      ball:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
      w:SetBeginContactMessage("cb") w:SetEndContactMessage("cb") w:SetPreSolveMessage("cb")
      w:SetPostSolveMessage("cb")
      noteWorld(w, ground, ball)
      -- Stepped every frame, with a query, a ray cast or a debug drawing calling back into the latest body.
      local stepper, frame = game:CreateEmptyMovieClip("stepper"), 0
      function stepper:onEnterFrame()
        frame = frame + 1
        w:Step(1 / 30, 8, 3)
        if frame % 3 == 0 then w:QueryAABB(target, {{-100, -100}, {100, 100}})
        elseif frame % 3 == 1 then w:RayCast(target, {0, 0}, {0, 20})
        else w:DrawDebugData(target, 1, 0, 0x1f) end
      end
      return w, ground, ball
    end,
    function()
      local w = made % 2 == 0 and pick("physics") or physics.createWorld()
      local a = w:CreateBody({type = 2, position = {x = 0, y = 0}, active = true})
      local b = w:CreateBody({type = 2, position = {x = 2, y = 0}, active = true})
      local kind = made % 10 + 1
      local def = {type = kind, bodyA = a, bodyB = b, ratio = 1, maxLength = 3, length = 2,
                   Initialize = (kind == 1 or kind == 8 or kind == 9) and {a, b, {1, 0}} or nil}
      if kind == 6 then
        local g = w:CreateBody({type = 0, active = true})
        def.joint1 = w:CreateJoint({type = 1, bodyA = g, bodyB = a})
        def.joint2 = w:CreateJoint({type = 1, bodyA = g, bodyB = b})
      end
      local j = w:CreateJoint(def)
      noteWorld(w, a, b, j)
      return j, w, a
    end,
  },
  skeleton = {
    function() return spine.buildSkeleton("media/spine/figure.json", "media/spine/figure.atlas", 1, made % 2 == 0) end,
    function() return spine.buildEmitter("media/fx/sparks.json", false, made % 2 == 0, made % 3) end,
    function()
      local s = spine.buildSkeleton("media/spine/figure.json", "media/spine/figure.atlas", 1, true)
      if s then s:enableEvent("cb") s:setAnimation(0, "wave", true) s:setChild("right", {particle =
        "media/fx/sparks.json", key = "sparks", loop = true}) end
      return s, s and game:CreateObject(s, name())
    end,
    shownEmitter,
    function() return spine end,
  },
  nav = {
    function() local g = grid.createWorld() g:Init(100, 100, 10) return g end,
    function() local w = astar.createWorld() w:Init(20, 20, 2, 10, made % 8) return w end,
    function() local w = astar2.createWorld() w:Init(20, 20, 2, 10, made % 4) return w end,
    function()
      local g = pick("grid")
      return g and g:SetObject(nil, made, made * 3, 50, 5, 1, 1, 1)
    end,
  },
  -- What the draw holds: labels whose "$" texts are looked up at their first draw (the Looked symbol's), tile maps
  -- drawing a clip's
  -- children between their rows, shown skeletons and emitters and images (see the deeds below).
  draw = {
    function()
      -- A Looked clip (its label's text is "$held") with a map of one layer cut from the checker image, drawing the
      -- clip's children between its rows.
      local h = clipOf():AddSymbol("Looked", name())
      if h then
        h:SetMapSize(4, 3, 16, 16, 16, 0)
        h:AddTileLayer(0, 0)
        h:SetTileSet("checker.png", 16, 16, 0, 0, 4, 16, 0, made % 2 == 0)
        for i = 0, 11 do h:SetMapData(i % 4, i // 4, i % 5, 0) end
      end
      return h, h and h.llabel
    end,
    function() return game:AddSymbol("Looked", name()) end,
    function()
      local s = spine.buildSkeleton("media/spine/figure.json", "media/spine/figure.atlas", 1, true)
      if s then s:setAnimation(0, "wave", true) end
      return s, s and game:CreateObject(s, name())
    end,
    shownEmitter,
    function() local i = game:AddShapeImage(name()) if i then i:NewImage(16 + made % 48, 24) end return i end,
    function() local i = game:AddShapeImage(name()) if i then i:SetImage("checker.png", true) end return i end,
    function() return game:AddLabel(120, 30, "", "$held", 16, 1, name()) end,
  },
  dungeon = {
    function() dungeon.init(made, 40, 40) return dungeon end,
    function() return dungeon.beginDig() end,
    function() return dungeon.createGrid() end,
    function()
      dungeon.init(7, 40, 30)
      local dig = dungeon.beginDig()
      dungeon.addFirstRoom(dig, {roomType = made % 10})
      dungeon.addRoom(dig, 3, 3, {roomType = 2})
      return dig
    end,
  },
}
local families = {"display", "text", "sound", "physics", "skeleton", "nav", "dungeon", "draw"}
local modules = {
  display = {game, player}, text = {game}, sound = {game, sys}, physics = {physics}, skeleton = {spine},
  nav = {grid, astar, astar2}, dungeon = {dungeon}, draw = {sys, spine},
}
local activeMakers = {}
for _, f in ipairs(families) do
  if family == "" or family == f then
    for _, m in ipairs(makers[f]) do activeMakers[#activeMakers + 1] = m end
    for _, m in ipairs(modules[f]) do add(m) end
  end
end
-- The global functions (load, loadfile, trace, sendCommand...) as a module, in every family.
if family == "" or family == "display" then
  add({trace = trace, print = print, load = load, loadfile = loadfile, sendCommand = sendCommand, getTime = getTime,
       onNextFrame = onNextFrame})
end
if family == "" then add(json) add(struct) add(bit) add(zlib) end
-- The root (its makers reach it as the global) is an object of the steered run only for display objects and text.
if family == "" or family == "display" or family == "text" or family == "draw" then add(game) end

local handlerNames = {
  "onEnterFrame", "onLoad", "onUnload", "onEndScene", "onMouseDown", "onMouseUp", "onMouseMove", "onWheel",
  "onKeyDown", "onKeyUp", "onAlign", "onPostAlign", "cb", "ReportFixture", "DrawPolygon", "DrawCircle", "DrawLine",
  "onInputText", "traceback", "onHTTPS", "onEnterBackground", "__gc", "Widget", "onHPPTS", "onFindLanguage",
}

local run  -- run(bytes): interprets a program or body

local function bodyFunction(body)
  local f = function(...)
    if depth >= 4 or bodies >= maxBodies then return end
    bodies = bodies + 1
    depth = depth + 1
    for i = 1, math.min(select("#", ...), 3) do
      local v = select(i, ...)
      if (type(v) == "table" or type(v) == "userdata") and getmetatable(v) ~= nil then add(v) end
    end
    local ok, err = pcall(run, body)
    depth = depth - 1
    if not ok and err == "budget" then error(err, 0) end
    return (#body % 3 ~= 0)
  end
  latest = f
  return f
end

local function resume(co)
  local d = depth
  local ok = coroutine.resume(co)
  depth = d
  if ok and coroutine.status(co) == "suspended" and #suspended < 16 then suspended[#suspended + 1] = co end
end

-- The calls under way, innermost last: what a hostile argument's receiver is, and what "again" repeats.
local ongoing = {}

-- Call of a pool entry's method: with self (the entry's value), or as a plain function (the default for a module).
-- Calls made at most maxCalls times per input: a body run as a script's message handler (the global `traceback`) or
-- by a finaliser runs with no hook, and a sweep in each of its runs made minutes of calls.
local calls, maxCalls = 0, 20000
local function call(entry, method, swap, readArg, count)
  if calls >= maxCalls then return end
  calls = calls + 1
  local withSelf = getmetatable(entry.v) ~= nil
  if swap then withSelf = not withSelf end
  local args = {}
  for i = 1, count do args[i] = readArg(i) end
  if log then
    local mt = getmetatable(entry.v)
    local shown = {}
    for i = 1, count do
      local a = args[i]
      shown[i] = type(a) == "string" and ("%q"):format(a:sub(1, 20)) or type(a) == "table" and "table" or tostring(a)
    end
    log(("%s%s%s(%s)"):format(type(mt) == "table" and tostring(rawget(mt, "__name")) or "module",
                              withSelf and ":" or ".", method[1], table.concat(shown, ", ")))
  end
  local full, first = {}, withSelf and 1 or 0
  if withSelf then full[1] = entry.v end
  for i = 1, count do full[first + i] = args[i] end
  local n = #ongoing + 1
  ongoing[n] = {self = withSelf and entry.v or nil, f = method[2], args = full, count = first + count}
  finalisedInside = 0
  local results = table.pack(pcall(method[2], table.unpack(full, 1, first + count)))
  ongoing[n] = nil
  noteWorld(entry.v, table.unpack(results, 2, math.min(results.n, 5)))
  addResults(table.unpack(results, 1, results.n))
end

-- Tree operations run from inside another one. Roles: 0 the handler's self or the receiver of the call under way,
-- 1 its owner (its `parent`), 2 the root, 3 the newest other clip of the pool, 4 the owner's owner.
-- Raw reads only: a hostile value met here must not run its metamethods.
-- In onUnload the clip's object has lost its `parent`; the global `parent` still holds it while `this` is the clip.
local function owner(v)
  if type(v) ~= "table" then return nil end
  local p = rawget(v, "parent")
  if p == nil and v == rawget(_G, "this") then p = rawget(_G, "parent") end
  return p
end
local function isClip(v)
  local mt = type(v) == "table" and getmetatable(v)
  return type(mt) == "table" and rawget(mt, "AddChild") ~= nil
end
local function otherClip(not1, not2)
  for i = #pool, 1, -1 do
    local v = pool[i].v
    if v ~= not1 and v ~= not2 and isClip(v) then return v end
  end
  return game
end
local function roleOf(role, self)
  role = role % 5
  if role == 0 then return self end
  if role == 1 then return owner(self) end
  if role == 2 then return game end
  if role == 3 then return otherClip(self) end
  return owner(owner(self))
end
local againDepth = 0
local again = 8
local verbs = {
  function(t) t:Remove() end,
  function(t) t:Clear() end,
  function(t, k, self) local dest = k % 2 == 0 and game or otherClip(t, self) dest:AddChild(t) end,
  function(t, k) t:ChangeSymbol(k % 2 == 0 and "Holder" or "Spin") end,
  function(t, k) t:ChangeSymbolAll("Spin", k % 2 == 0 and "Spin" or "Holder") end,
  function(t, k)
    if k % 2 == 0 then t:GotoAndPlay(k // 2 % 8 + 1, true) else t:GotoAndStop(k // 2 % 2 == 0 and "b" or "end", true) end
  end,
  function(t, k) t:SetSpriteMode(k % 2 == 0) end,
  function()  -- the operation under way again, with the same receiver and arguments
    local top = ongoing[#ongoing]
    if top and againDepth < 2 then
      againDepth = againDepth + 1
      pcall(top.f, table.unpack(top.args, 1, top.count))
      againDepth = againDepth - 1
    end
  end,
  -- What the verbs make counts as made too: a class handler that makes children at every frame doubles the tree.
  function(t) if made < maxMade then made = made + 1 add(t:Duplicate("dup")) end end,
  function(t, k)
    if made >= maxMade then return end
    made = made + 2
    add(t:CreateEmptyMovieClip("made"))
    if k % 2 == 1 then add(t:AddSymbol("Holder", "held")) end
  end,
  function(t, k) t:SetZOrder(k % 5 - 2) end,
  function(t) t:SetSpriteMode(true) t:Clear() end,
}
-- Resource deeds, after the tree verbs in a deed list. Each finds its target from the object it is handed (t): that
-- object when of the class, else the newest of the class in the pool. What they make counts as made (maxMade).
local function newest(className, t)
  if classOf(t) == className then return t end
  return pick(className)
end
-- Labels with a key of their own: a label added with a "$" text counts as set by a script (no lookup) but its copy
-- is looked up. madeIn[key] is the draw that made it and its generation: how many lookups of that same draw led to
-- it. A draw that keeps drawing what its own lookups add never ends; past 32 generations that is a fault.
local lookupSerial, lookupGeneration = 0, 0
local madeIn = {}
local function lookedUpLabel(dest)
  made = made + 1
  if made > maxMade then return end
  lookupSerial = lookupSerial + 1
  local key = "g" .. lookupSerial
  madeIn[key] = {drawing(), lookupGeneration + 1}
  local label = dest:AddLabel(80, 20, "", "$" .. key, 12, 0, "proto")
  if label then label:SetFillColor(0xFFFFFFFF) add(label:Duplicate("looked")) end
end
local deeds = {
  function() sys.invalidateAll() end,
  function(t) local s = newest("spine.skeleton", t) if s then s:release() end end,
  function(t) local e = newest("spine.particle", t) if e then e:release() end end,
  function(t, k) local i = newest("Image", t) if i then i:NewImage(16 + k % 4 * 24, 16 + k % 3 * 40) end end,
  function(t)  -- release a world: the object's own or the newest
    local w = classOf(t) == "physics" and t or worldOf[t] or pick("physics")
    if w then w:Release() end
  end,
  function(t)  -- destroy a body: the object itself, or the newest body of its world
    local b = classOf(t) == "physics.body" and t or nil
    local w = b and worldOf[b] or classOf(t) == "physics" and t or worldOf[t] or pick("physics")
    for i = #pool, 1, -1 do
      if b then break end
      local v = pool[i].v
      if classOf(v) == "physics.body" and worldOf[v] == w then b = v end
    end
    if w and b then w:DestroyBody(b) end
  end,
  function(t, k)  -- a Looked clip (its label's text is "$held") in the object or the root
    made = made + 1
    if made > maxMade then return end
    local dest = isClip(t) and k % 2 == 0 and t or game
    add(dest:AddSymbol("Looked", "looked"))
  end,
  function(t, k) lookedUpLabel(isClip(t) and k % 2 == 0 and t or game) end,
  function() collectgarbage() end,
}
local deedList = {}
for _, v in ipairs(verbs) do deedList[#deedList + 1] = v end
for _, d in ipairs(deeds) do deedList[#deedList + 1] = d end

local function readActions(nextByte)
  local actions = {}
  for i = 1, (nextByte() or 0) % 4 + 1 do actions[i] = {nextByte() or 0, nextByte() or 0} end
  return actions
end
-- list: verbs (the default) or deedList.
local function runActions(actions, self, list)
  if depth >= 4 or bodies >= maxBodies then return end
  list = list or verbs
  bodies = bodies + 1
  depth = depth + 1
  for _, a in ipairs(actions) do
    local t = roleOf(a[2], self)
    local verb, k = a[1] % #list + 1, a[1] // #list
    if log then log(("action %d/%d on role %d%s"):format(verb - 1, k, a[2] % 5, type(t) == "table" and "" or " (none)")) end
    if type(t) == "table" or verb > #verbs then
      -- Under way while it runs, so that a handler it sends can run it again ("again" itself repeats what it is in).
      local n = #ongoing + 1
      if verb ~= again then ongoing[n] = {self = t, f = list[verb], args = {t, k, self}, count = 3} end
      local ok, err = pcall(list[verb], t, k, self)
      ongoing[n] = nil
      if not ok and err == "budget" then depth = depth - 1 error(err, 0) end
    end
  end
  depth = depth - 1
end

-- Hostile argument values: a metamethod runs the actions on the receiver of the call under way, then answers.
local metamethods = {"__index", "__len", "__tostring", "__eq", "__lt", "__le", "__concat", "__call", "__newindex",
                     "__unm", "__add", "__close"}
local answers = {
  function() return 1 end, function() return 0.5 end, function() return {1, 2} end, function() return "x" end,
  function() return nil end, function() return true end,
  function(_, k) return rawget(otherClip(ongoing[#ongoing] and ongoing[#ongoing].self), k) end,  -- a live clip's field
}
local hostiles = {}
local function hostile(mm, answer, actions)
  local meta = {}
  meta[mm] = function(...)
    local top = ongoing[#ongoing]
    runActions(actions, top and top.self)
    return answer(...)
  end
  local v = setmetatable({}, meta)
  if #hostiles >= 32 then table.remove(hostiles, 1) end
  hostiles[#hostiles + 1] = v
  add(v, {})
  return v
end
-- The methods that read an argument after taking hold of their item (tried by name, so programs keep their meaning
-- when classes gain methods).
local argMethods = {
  "SetBound", "SetOrigin", "MakeLines", "MakeLineRect", "LineTo", "SetCameraTranslation", "SetCameraScale",
  "SetViewportTranslation", "SetViewportScale", "SetTileOffset", "SetMapDraw", "SetVisibleTile", "SetMapClip",
  "SetMapOffset", "SetClipRect", "AddChild", "SetPos", "SetName", "Duplicate", "SetZOrder", "GotoAndPlay",
  "ChangeSymbol", "ChangeSymbolAll", "AddSymbol", "SetText", "GetRelativePos",
}
local reentryHandlers = {"onUnload", "onEnterFrame", "onLoad", "onEndScene"}
local replyNames = {"onHPPTS", "onHTTPS", "onEnterBackground", "onInputText", "cb"}

-- Answers of onFindLanguage: the key, none (the key is shown), directives, a text starting with "$", a long text
-- without spaces, values that are not strings, an error.
local lookupAnswers = {
  function(key) return key end, function() return nil end, function(key) return "{fSize=40}{fName=DejaVu}" .. key end,
  function(key) return "$" .. key end, function() return long end, function() return 12 end,
  function() return {} end, function() error("no language") end,
}
local function strictIndex(what)
  return function(_, k) error(what .. tostring(k), 2) end
end

local opCount = 25
-- cursor: where the main program goes on after a frame (bodies start from their first byte each time).
run = function(bytes, cursor)
  local at, size = cursor and cursor.at or 1, #bytes
  local function nextByte()
    if at > size then return nil end
    local b = byteAt(bytes, at)
    at = at + 1
    return b
  end
  local function body()
    local n = nextByte() or 0
    local b = bytes:sub(at, at + n - 1)
    at = at + n
    return b
  end
  local function entry(b) if #pool > 0 then return pool[#pool - (b or 0) % #pool] end end
  while true do
    if cursor then cursor.at = at end
    untune()
    local op = nextByte()
    if op == nil then return 0 end
    op = op % opCount
    if op == 0 or op == 14 then  -- make (at most maxMade per input: every object is kept, worlds weigh 100 KB)
      local m = activeMakers[(nextByte() or 0) % #activeMakers + 1]
      made = made + 1
      making, finalisedInside = true, 0
      local results = made <= maxMade and table.pack(pcall(m)) or {n = 1, false}
      making = false
      if log then
        local shown = {}
        for i = 2, results.n do shown[#shown + 1] = tostring(results[i]) end
        log(("make %d: %s %s"):format(made, results[1] and "ok" or "error", table.concat(shown, ", ")))
      end
      if results[1] then
        for i = 2, math.min(results.n, 5) do
          local t = type(results[i])
          if t == "table" or t == "userdata" or t == "lightuserdata" then add(results[i]) end
        end
      end
    elseif op == 1 or op == 2 or op == 15 then  -- call; 2 swaps passing self
      local e = entry(nextByte())
      local methods = e and e.methods or {}
      local mb, nb = nextByte() or 0, nextByte() or 0
      if #methods > 0 then
        local argBytes = {}
        for i = 1, nb % 5 do argBytes[i] = nextByte() or 0 end
        call(e, methods[mb % #methods + 1], op == 2, function(i) return argValue(argBytes[i]) end, nb % 5)
      end
    elseif op == 3 then  -- sweep: every method of the entry's class in order
      local e = entry(nextByte())
      local a = nextByte() or 0
      if e then
        local methods = e.methods
        for i = 1, #methods do
          call(e, methods[i], false, function(k) return argValue((a + i * 7 + k * 31) % 256) end, (a + i) % 5)
        end
      end
    elseif op == 4 then  -- frames
      local n = (nextByte() or 0) % 4 + 1
      if cursor then
        cursor.at = at
        return n
      end
    elseif op == 5 then  -- keep the `this` box; clear the field when asked
      local e = entry(nextByte())
      local k = nextByte() or 0
      if e and type(e.v) == "table" then
        local box = rawget(e.v, "this")
        if box ~= nil then
          add(box, e.methods)
          if k % 2 == 1 then rawset(e.v, "this", nil) end
        end
      end
    elseif op == 6 then  -- handler or callback method on an object
      local e = entry(nextByte())
      local h = handlerNames[(nextByte() or 0) % #handlerNames + 1]
      local f = bodyFunction(body())
      if e and type(e.v) == "table" then
        if h == "__gc" then
          pcall(setmetatable, {}, {__gc = f})
        else
          pcall(function() e.v[h] = f end)
        end
      end
    elseif op == 7 then  -- a global handler
      local h = handlerNames[(nextByte() or 0) % #handlerNames + 1]
      _G[h] = bodyFunction(body())
    elseif op == 8 then  -- a body run in a coroutine, resumed at each frame while it yields
      local co = coroutine.create(bodyFunction(body()))
      bodyCoroutines[co] = true
      resume(co)
    elseif op == 9 then  -- a finaliser running a body; collected at once when asked
      local f = bodyFunction(body())
      setmetatable({}, {__gc = f})
      if (nextByte() or 0) % 2 == 1 then collectgarbage() end
    elseif op == 10 then
      collectgarbage((nextByte() or 0) % 2 == 0 and "collect" or "step")
    elseif op == 11 then  -- yield when inside a coroutine
      if bodyCoroutines[coroutine.running()] and coroutine.isyieldable() then coroutine.yield() end
    elseif op == 12 then  -- the objects held in an object's fields (a clip's named children, a world's bodies)
      local e = entry(nextByte())
      if e and type(e.v) == "table" then
        local keys = {}
        for k, v in pairs(e.v) do
          if type(k) == "string" and type(v) == "table" and getmetatable(v) ~= nil then keys[#keys + 1] = k end
        end
        sort(keys)
        for _, k in ipairs(keys) do add(rawget(e.v, k)) end
      end
    elseif op == 13 then  -- input events: pointer down, move, up, wheel, key
      local kind, x, y = nextByte() or 0, nextByte() or 0, nextByte() or 0
      input(kind % 5, x * 1.5 - 40, y - 10)
    elseif op == 16 then  -- a handler that runs tree operations, on an object or on its whole class
      local e = entry(nextByte())
      local hb = nextByte() or 0
      local h = reentryHandlers[hb % #reentryHandlers + 1]
      local actions = readActions(nextByte)
      local f = function(self) runActions(actions, self) end
      if e and type(e.v) == "table" then
        local target = (hb // #reentryHandlers) % 2 == 1 and getmetatable(e.v) or e.v
        if type(target) == "table" then pcall(function() target[h] = f end) end
      end
    elseif op == 17 then  -- a hostile argument value (also in the pool)
      local mm = metamethods[(nextByte() or 0) % #metamethods + 1]
      local answer = answers[(nextByte() or 0) % #answers + 1]
      hostile(mm, answer, readActions(nextByte))
    elseif op == 18 then  -- call with the newest hostile value as one argument, bare or in a two-point array
      local e = entry(nextByte())
      local mb, nb = nextByte() or 0, nextByte() or 0
      local count = nb % 4 + 1
      local at, wrap = (nb // 4) % count + 1, (nb // 16) % 2 == 1
      local argBytes = {}
      for i = 1, count do argBytes[i] = i == at and 0 or (nextByte() or 0) end
      local h = hostiles[#hostiles]
      if e and h ~= nil then
        local method
        if mb < 128 then
          local name = argMethods[mb % #argMethods + 1]
          for _, m in ipairs(e.methods) do if m[1] == name then method = m end end
        elseif #e.methods > 0 then
          method = e.methods[mb % #e.methods + 1]
        end
        if method then
          local arg = wrap and {h, h} or h
          call(e, method, false, function(i) if i == at then return arg end return argValue(argBytes[i]) end, count)
        end
      end
    elseif op == 19 then  -- native events outside the tree: a command reply, a text field's result, background
      local kind, b = (nextByte() or 0) % 3, nextByte() or 0
      if log then log(("native %d %d"):format(kind, b)) end
      if kind == 0 then
        sendCommand("reply", replyNames[b % #replyNames + 1], "r" .. b, "", "Invalid URL")
      else
        input(kind + 4, b, 0)
      end
    elseif op == 20 then  -- tree operations on an entry, from the program itself
      local e = entry(nextByte())
      local actions = readActions(nextByte)
      if e then runActions(actions, e.v) end
    elseif op == 21 then  -- onFindLanguage: deeds on an entry (self) and a body, run in the middle of the draw
      local e = entry(nextByte())
      local answer = lookupAnswers[(nextByte() or 0) % #lookupAnswers + 1]
      local actions = readActions(nextByte)
      local f = bodyFunction(body())
      local self = e and e.v
      if log then log(("onFindLanguage set: %d deeds on %s"):format(#actions, tostring(self))) end
      rawset(_G, "onFindLanguage", function(g, key)
        if log then log(("onFindLanguage(%q) in draw %d"):format(tostring(key):sub(1, 20), drawing())) end
        local mark = madeIn[key]
        local generation = mark and mark[1] == drawing() and mark[1] ~= 0 and mark[2] or 0
        if generation >= 32 then
          fault(("onFindLanguage: draw %d drew %d generations of labels its own lookups added"):format(drawing(),
                                                                                                      generation))
        end
        local was = lookupGeneration
        lookupGeneration = generation
        runActions(actions, self, deedList)
        f(g, key)
        lookupGeneration = was
        return answer(key)
      end)
    elseif op == 22 then  -- strict tables: a read of a missing name raises (globals, a class's methods), or a store
      local kind, e = (nextByte() or 0) % 3, entry(nextByte())
      local mt = e and getmetatable(e.v)
      if log then
        log(("strict %s %s"):format(({"globals", "methods of", "stores of"})[kind + 1], tostring(e and e.v)))
      end
      if kind == 0 then
        if getmetatable(_G) == nil then setmetatable(_G, {__index = strictIndex("undefined global ")}) end
      elseif type(mt) == "table" and kind == 1 then
        local class = rawget(mt, "__index")
        if type(class) == "table" and getmetatable(class) == nil then
          setmetatable(class, {__index = strictIndex("undefined method ")})
        end
      elseif type(mt) == "table" and rawget(mt, "__newindex") == nil then
        rawset(mt, "__newindex", strictIndex("strict class: "))
      end
    elseif op == 23 then
      -- A finaliser armed at every allocation point: the collector runs a whole cycle at each step, and the finaliser
      -- arms itself again each time it runs deeds (on the receiver of the call under way, else an entry) and a body.
      local e = entry(nextByte())
      local mode = nextByte() or 0
      local actions = readActions(nextByte)
      local f = bodyFunction(body())
      local self = e and e.v
      -- Acting only inside a maker or a call (else at any allocation), from its skip + 1st run there on.
      local inside, skip = mode // 4 % 2 == 1, mode // 8
      if log then log(("armed finaliser: mode %d, %d deeds on %s"):format(mode, #actions, tostring(self))) end
      local armed = {}
      armed.__gc = function()
        if bodies >= maxBodies or armedRuns >= maxArmedRuns then return end
        armedRuns = armedRuns + 1
        finalisedInside = finalisedInside + 1
        if not inside or (making or #ongoing > 0) and finalisedInside > skip then
          bodies = bodies + 1
          if log then log("armed finaliser runs") end
          local top = ongoing[#ongoing]
          runActions(actions, top and top.self or self, deedList)
          if armedRuns <= maxArmedBodies then f() end
        end
        setmetatable({}, armed)
      end
      -- Once the input's armed runs are spent, arming again would only tune the collector to whole cycles over a
      -- heap that its bodies keep growing (minutes an input), with no finaliser left to act.
      if armedRuns < maxArmedRuns then
        setmetatable({}, armed)
        tuned = true
        if mode % 2 == 0 then collectgarbage("incremental", 0, 100, 0) else collectgarbage("incremental", 1, 100, 63) end
        if mode // 2 % 2 == 0 then collectgarbage() end
      end
    elseif op == 24 then  -- deeds on an entry, from the program itself
      local e = entry(nextByte())
      local actions = readActions(nextByte)
      if e then runActions(actions, e.v, deedList) end
    end
  end
end

-- The main program runs on the main thread (as frame scripts and handlers do), not in a coroutine.
local cursor = {at = 1}
return function()
  untune()
  for i = #suspended, 1, -1 do
    local co = table.remove(suspended, i)
    resume(co)
  end
  return run(program, cursor)
end
