-- The movie-clip, symbol and movie-library tables as a game sees them. Every step runs on its own frame; every
-- mismatch is printed as a line starting with "> FAIL", and the last step prints "> done".
local steps, failures = {}, 0

local function show(v)
  if type(v) == 'string' then return string.format('%q', v) end
  if math.type(v) == 'float' then return string.format('%.9g', v) end
  return tostring(v)
end

local function showAll(t)
  local out = {}
  for i = 1, t.n do out[i] = show(t[i]) end
  return '(' .. table.concat(out, ', ') .. ')'
end

-- Compares the values of a call with the wanted ones, count included.
local function check(name, want, ...)
  local got = table.pack(...)
  local same = got.n == want.n
  for i = 1, want.n do
    local w, g = want[i], got[i]
    if math.type(w) == 'float' and math.type(g) == 'float' then
      same = same and math.abs(w - g) < 1e-5
    else
      same = same and math.type(w) == math.type(g) and rawequal(w, g)
    end
  end
  if not same then
    failures = failures + 1
    print('> FAIL ' .. name .. ': want ' .. showAll(want) .. ' got ' .. showAll(got))
  end
end
local function want(...) return table.pack(...) end
local function truth(name, v) check(name, want(true), v and true or false) end
local function raises(name, f, ...)
  local ok, err = pcall(f, ...)
  if ok then
    failures = failures + 1
    print('> FAIL ' .. name .. ': no error raised')
  end
end
local function quiet(name, f, ...)
  local ok, err = pcall(f, ...)
  if not ok then
    failures = failures + 1
    print('> FAIL ' .. name .. ': raised ' .. tostring(err))
  end
end

local function step(f) steps[#steps + 1] = f end

-- Record ids (1-based order of the movie's symbol table) and positions of the symbols the movie defines.
BALL_ID, DOT_ID, BEEP_ID, STAR_INDEX = 1, 2, 4, 2

function BallClass(obj)
  obj.onLoad = function(self) if loadLog then loadLog[#loadLog + 1] = {arg = self.arg} end end
end

local count0 = game:GetSymbolCount()

-- Prefix lists: loads of the selection show in the log, one per file.
step(function()
  game:ReloadSymbols('Ap,,Bp,', 'ApX')
end)
step(function()
  game:InvalidateSymbols('Ap', '')
  game:ReloadSymbols('', 'Bp,Cq,Ap1')
  io.stderr:write('> prefix lists done\n')
end)


-- Method tables: which objects carry which names.
local symbolMethods = {'SetClipRect', 'GetClipRect', 'ChangeSymbol', 'GetSymbolName'}
local clipMethods = {
  'Stop', 'Play', 'GetPlaying', 'GotoAndPlay', 'GotoAndStop', 'GetCurrentFrame', 'SetFrameSpeed', 'GetFrameSpeed',
  'GetTotalFrame', 'GetMousePos', 'GetMouseDown', 'GetKeyDown', 'AddSymbol', 'AddSymbolWithKey', 'AddMovie',
  'AddLabel', 'ChangeSymbolAll', 'CreateEmptyMovieClip', 'AddShapeImage', 'CreateObject', 'ClearCanvas', 'Clear',
  'SetLineStyle', 'SetLineStyleRGBA', 'MoveTo', 'LineTo', 'Circle', 'Triangle', 'Rectangle', 'SetMouseCapture',
  'GetMouseCapture', 'SetMouseLock', 'ReleaseMouseLock', 'SetCameraTranslation', 'SetCameraScale', 'SetCameraRotate',
  'GetCameraTranslation', 'GetCameraScale', 'GetCameraRotate', 'SetViewportTranslation', 'SetViewportScale',
  'SetViewportRotate', 'GetViewportTranslation', 'GetViewportScale', 'GetViewportRotate', 'SetSoundEnable',
  'IsSoundEnable', 'SetInputEnable', 'IsInputEnable', 'SetMsgFilter', 'GetMsgFilter', 'SetSpriteMode', 'IsSpriteMode',
  'SetWorldParent', 'IsWorldParent', 'SetEnableEventCapture', 'IsEnableEventCapture', 'Remove', 'GetShapeData',
  'GetShapeList', 'SetZOrder', 'AddChild', 'SetTileSet', 'SetTilePList', 'AddDrawPass', 'AddTileLayer',
  'SetTileLayerPalette', 'SetTilePalette', 'SetTileOffset', 'SetTileLayer', 'SetMapSize', 'SetMapDraw',
  'SetVisibleTile', 'SetMapClip', 'SetMapData', 'SetMapInvisible', 'SetMapBlendType', 'SetMapOffset', 'SetMapColor',
  'GetMapColor',
}
local libraryMethods = {
  'AddSymbolToLibrary', 'DelSymbolFromLibrary', 'ChangeSymbolFromLibrary', 'DuplicateSymbol', 'ChangeChildSymbol',
  'GetSymbolNameFromLibrary', 'GetSymbolIdx', 'GetSymbolCount', 'AcquireSymbol', 'AcquireSymbolsInTime',
  'InvalidateSymbol', 'ReloadSymbols', 'InvalidateSymbols',
}

step(function()
  local clip = game:CreateEmptyMovieClip('tables')
  local shape = game:AddSymbol('Dot', 'tableShape')
  for _, list in ipairs({symbolMethods, clipMethods, libraryMethods}) do
    for _, m in ipairs(list) do truth('movie has ' .. m, type(game[m]) == 'function') end
  end
  check('metatables', want('MovieClip', 'Symbol', 'movie'), getmetatable(clip).__name, getmetatable(shape).__name,
        getmetatable(game).__name)
  for _, m in ipairs(symbolMethods) do truth('clip has ' .. m, type(clip[m]) == 'function') end
  for _, m in ipairs(clipMethods) do truth('clip has ' .. m, type(clip[m]) == 'function') end
  for _, m in ipairs(libraryMethods) do truth('clip lacks ' .. m, clip[m] == nil) end
  for _, m in ipairs(symbolMethods) do truth('shape has ' .. m, type(shape[m]) == 'function') end
  for _, m in ipairs({'GotoAndPlay', 'AddSymbol', 'SetMapColor', 'GetSymbolCount'}) do
    truth('shape lacks ' .. m, shape[m] == nil)
  end
  -- A table that is no live object: every method does nothing and returns nothing.
  for _, list in ipairs({symbolMethods, clipMethods, libraryMethods}) do
    for _, m in ipairs(list) do
      local ok, n = pcall(function() return select('#', game[m]({}, 'Ball', 'x', 1)) end)
      check(m .. ' on a plain table', want(true, 0), ok, n)
    end
  end
  clip:Remove()
  shape:Remove()
end)

-- Lenient arguments never raise; strict ones raise for a table.
step(function()
  local c = game:CreateEmptyMovieClip('lenient')
  local strictWithTable = {
    ChangeSymbol = true, GetKeyDown = true, AddSymbol = true, AddSymbolWithKey = true, AddMovie = true,
    AddLabel = true, ChangeSymbolAll = true, CreateEmptyMovieClip = true, AddShapeImage = true, CreateObject = true,
    GetShapeData = true,
  }
  for _, list in ipairs({symbolMethods, clipMethods}) do
    for _, m in ipairs(list) do
      if m ~= 'Remove' and m ~= 'Clear' and m ~= 'AddChild' then
        local args = {}
        for i = 1, 10 do args[i] = {} end
        if strictWithTable[m] then
          raises(m .. ' with tables', c[m], c, table.unpack(args))
        else
          quiet(m .. ' with tables', c[m], c, table.unpack(args))
          quiet(m .. ' with no arguments', c[m], c)
          quiet(m .. ' with strings', c[m], c, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j')
        end
      end
    end
  end
  for _, m in ipairs(libraryMethods) do
    if m ~= 'DelSymbolFromLibrary' and m ~= 'ChangeSymbolFromLibrary' and m ~= 'InvalidateSymbols' then
      quiet(m .. ' with tables', game[m], game, {}, {}, {})
      quiet(m .. ' with no arguments', game[m], game)
    end
  end
  check('library kept its symbols', want(count0), game:GetSymbolCount())
  for _, m in ipairs({'AddSymbol', 'AddShapeImage', 'ChangeSymbolAll', 'GetShapeData', 'GetKeyDown', 'ChangeSymbol'}) do
    raises(m .. ' with no arguments', c[m], c)
  end
  raises('AddSymbolWithKey without a name', c.AddSymbolWithKey, c, 1)
  raises('AddSymbolWithKey with a string key', c.AddSymbolWithKey, c, 'x', 'name')
  raises('AddMovie without a name', c.AddMovie, c, 'second.kelo')
  raises('CreateObject without a name', c.CreateObject, c, {})
  raises('GetShapeData with a string frame', c.GetShapeData, c, '', 'x')
  raises('AddLabel with a missing align', c.AddLabel, c, 10, 10, 'Sans', 'hi', 12)
  quiet('CreateEmptyMovieClip with no name', c.CreateEmptyMovieClip, c)
  c:Remove()
end)

-- Playback: numbers, numeric strings, labels, other values; the run argument.
step(function()
  local b = game:AddSymbol('Ball', 'ball')
  b:Stop()
  check('first frame', want(1.0), b:GetCurrentFrame())
  check('total frames', want(10), b:GetTotalFrame())
  local cases = {
    {3, 3.0}, {'5', 5.0}, {' 6 ', 6.0}, {'0x4', 4.0}, {'end', 7.0}, {'nolabel', 7.0}, {{}, 7.0}, {true, 7.0},
    {0, 1.0}, {-4, 1.0}, {2.7, 2.0}, {'9', 9.0}, {'stop here', 2.0},
  }
  for _, c in ipairs(cases) do
    b:GotoAndStop(c[1])
    check('GotoAndStop ' .. show(c[1]), want(c[2], false), b:GetCurrentFrame(), b:GetPlaying())
  end
  b:GotoAndPlay('5')
  check('GotoAndPlay numeric string', want(5.0, true), b:GetCurrentFrame(), b:GetPlaying())
  b:GotoAndPlay('end')
  check('GotoAndPlay label', want(7.0, true), b:GetCurrentFrame(), b:GetPlaying())
  b:GotoAndPlay({})
  check('GotoAndPlay table', want(7.0, true), b:GetCurrentFrame(), b:GetPlaying())
  -- run only when the third argument is the boolean true: frame scripts of the new frame run at once.
  frameHits = ''
  b:GotoAndStop(3, 1)
  check('GotoAndStop run = 1', want(''), frameHits)
  b:GotoAndStop(5, true)
  check('GotoAndStop run = true', want('5,'), frameHits)
  frameHits = ''
  b:GotoAndPlay('9', 'yes')
  check('GotoAndPlay run = string', want(''), frameHits)
  b:GotoAndStop(2)
  b:Play()
  check('Play', want(true), b:GetPlaying())
  b:Stop()
  check('Stop', want(false), b:GetPlaying())
  check('frame speed at start', want(1.0), b:GetFrameSpeed())
  b:SetFrameSpeed(0.5)
  check('frame speed', want(0.5), b:GetFrameSpeed())
  local e = game:CreateEmptyMovieClip('empty')
  check('empty clip frames', want(0, 1.0), e:GetTotalFrame(), e:GetCurrentFrame())
  e:GotoAndStop('end')
  check('label jump of an empty clip', want(1.0), e:GetCurrentFrame())
  b:Remove()
  e:Remove()
end)

-- The arg table is set before onLoad; the class function installs onLoad.
step(function()
  loadLog = {}
  local arg = {speed = 3}
  local b = game:AddSymbol('Ball', 'withArg', arg)
  check('onLoad saw arg', want(1, true), #loadLog, loadLog[1] and rawequal(loadLog[1].arg, arg))
  check('arg kept', want(arg), b and b.arg)
  loadLog = {}
  local byKey = game:AddSymbolWithKey(BALL_ID, 'argByKey', 'text arg')
  check('onLoad saw arg of AddSymbolWithKey', want(1, 'text arg'), #loadLog, loadLog[1] and loadLog[1].arg)
  byKey:Remove()
  check('arg of an item without an object', want(nil), game:AddSymbol('Dot', nil, {1}))
  loadLog = {}
  local n = game:AddSymbol('Ball', 'noArg')
  check('onLoad without arg', want(1, true), #loadLog, loadLog[1] and loadLog[1].arg == nil)
  b:Remove()
  n:Remove()
end)

-- Which children get an object.
step(function()
  local c = game:CreateEmptyMovieClip('kids')
  check('unknown symbol', want(nil), c:AddSymbol('NoSuchSymbol', 'x'))
  check('number as symbol name', want(nil), c:AddSymbol(12345, 'x'))
  local clip = c:AddSymbol('Ball')
  truth('unnamed clip has an object', type(clip) == 'table' and clip.this ~= nil)
  check('unnamed shape has no object', want(nil), c:AddSymbol('Dot'))
  local named = c:AddSymbol('Dot', 'dot')
  truth('named shape has an object', type(named) == 'table' and c.dot == named)
  truth('unnamed sound has an object', type(c:AddSymbol('Beep')) == 'table')
  local long = string.rep('s', 40)
  local snd = c:AddSymbol('Beep', long)
  truth('sound keeps its long name', c[long] == snd)
  check('font symbol', want(nil), c:AddSymbol('Sans', 'font'))
  check('suffix lookup', want('art/Star'), c:AddSymbol('Star', 'star'):GetSymbolName())
  check('GetSymbolName of a placed clip', want('Ball'), clip:GetSymbolName())
  local label = c:AddLabel(50, 20, 'AVeryLongFontNameOfTwentyFive', 'as given', 12, 1, 'lbl')
  check('label text and font', want('as given', 'AVeryLongFontNa'), label:GetText(), label:GetFont())
  truth('AddShapeImage', type(c:AddShapeImage('img')) == 'table' and c.img ~= nil)
  local value = {}
  truth('CreateObject', type(c:CreateObject(value, 'obj')) == 'table')
  check('CreateObject without a name', want(nil), c:CreateObject(value, ''))
  local e = c:CreateEmptyMovieClip()
  truth('unnamed empty clip', type(e) == 'table' and e.this ~= nil)
  check('name cut to 31', want(string.rep('n', 31)), c:CreateEmptyMovieClip(string.rep('n', 40)):GetName())
  c:Remove()
end)

-- Keys: the record id, truncated to 32 bits.
step(function()
  local c = game:CreateEmptyMovieClip('keys')
  local k = c:AddSymbolWithKey(BALL_ID, 'byKey')
  check('AddSymbolWithKey', want('Ball'), k and k:GetSymbolName())
  local w = c:AddSymbolWithKey(BALL_ID + 2 ^ 32, 'wrapped')
  check('AddSymbolWithKey wraps', want('Ball'), w and w:GetSymbolName())
  check('AddSymbolWithKey 0', want(nil), c:AddSymbolWithKey(0, 'none'))
  check('AddSymbolWithKey -1', want(nil), c:AddSymbolWithKey(-1, 'none'))
  c:Remove()
end)

-- Symbol table: clip rectangle, ChangeSymbol.
step(function()
  local b = game:AddSymbol('Ball', 'rect')
  check('clip rect at start', want(0.0, 0.0, 0.0, 0.0), b:GetClipRect())
  b:SetClipRect({1, 2, 3, 4})
  check('clip rect from a table', want(1.0, 2.0, 3.0, 4.0), b:GetClipRect())
  b:SetClipRect(5, 6, 7, 8)
  check('clip rect from numbers', want(5.0, 6.0, 7.0, 8.0), b:GetClipRect())
  b:GotoAndStop(4)
  b:ChangeSymbol('Box2')
  check('ChangeSymbol clip', want('Box2', 1.0), b:GetSymbolName(), b:GetCurrentFrame())
  b:ChangeSymbol('Dot')
  check('ChangeSymbol clip to image', want('Box2'), b:GetSymbolName())
  b:ChangeSymbol('NoSuch')
  check('ChangeSymbol unknown', want('Box2'), b:GetSymbolName())
  local d = game:AddSymbol('Dot', 'dotChange')
  d:ChangeSymbol('Star')
  check('ChangeSymbol image by suffix', want('art/Star'), d:GetSymbolName())
  d:ChangeSymbol('Ball')
  check('ChangeSymbol image to clip', want('art/Star'), d:GetSymbolName())
  b:Remove()
  d:Remove()
end)

-- Clip state.
step(function()
  local c = game:CreateEmptyMovieClip('state')
  local x, y = c:GetMousePos(0, false)
  truth('GetMousePos gives two numbers', type(x) == 'number' and type(y) == 'number')
  check('GetMouseDown', want(false), c:GetMouseDown(0))
  check('GetKeyDown', want(false, false), c:GetKeyDown(65), c:GetKeyDown(300))
  c:SetMouseCapture(true)
  check('mouse capture on', want(true), c:GetMouseCapture())
  c:SetMouseCapture(false)
  check('mouse capture off', want(false), c:GetMouseCapture())
  c:SetMouseLock(3)
  c:ReleaseMouseLock()
  c:SetCameraTranslation({3, 4})
  check('camera translation', want(3.0, 4.0), c:GetCameraTranslation())
  check('camera scale at start', want(1.0, 1.0), c:GetCameraScale())
  c:SetCameraScale(2, 0.5)
  check('camera scale', want(2.0, 0.5), c:GetCameraScale())
  c:SetCameraRotate(0.25)
  check('camera rotate', want(0.25), c:GetCameraRotate())
  c:SetViewportTranslation(7, 8)
  c:SetViewportScale({0.5, 4})
  c:SetViewportRotate(1.5)
  check('viewport', want(7.0, 8.0, 0.5, 4.0, 1.5), (function()
    local a, b = c:GetViewportTranslation()
    local s, t = c:GetViewportScale()
    return a, b, s, t, c:GetViewportRotate()
  end)())
  check('sound enable at start', want(-1), c:IsSoundEnable())
  c:SetSoundEnable(2)
  check('sound enable', want(2), c:IsSoundEnable())
  check('input at start', want(true), c:IsInputEnable())
  c:SetInputEnable(false)
  check('input', want(false), c:IsInputEnable())
  c:SetMsgFilter(5)
  check('message filter', want(5), c:GetMsgFilter())
  c:SetSpriteMode(true)
  c:SetWorldParent(true)
  c:SetEnableEventCapture(true)
  check('flags', want(true, true, true), c:IsSpriteMode(), c:IsWorldParent(), c:IsEnableEventCapture())
  c:SetSpriteMode(false)
  -- Children in depth order.
  local a = c:CreateEmptyMovieClip('a')
  local b = c:CreateEmptyMovieClip('b')
  a:SetZOrder(5)
  local list = c:GetShapeList()
  check('shape list in depth order', want(2, b, a), #list, list[1], list[2])
  check('GetShapeData of an empty clip', want(0), #c:GetShapeData('', 0))
  c:Remove()
end)

-- Moving an item: the old object is stale, the returned one live.
step(function()
  local from = game:CreateEmptyMovieClip('from')
  local to = game:CreateEmptyMovieClip('to')
  local item = from:AddSymbol('Ball', 'mover')
  local moved = to:AddChild(item)
  check('old object released', want(nil), item.this)
  truth('new object live', type(moved) == 'table' and moved.this ~= nil and to.mover == moved)
  check('old parent forgets the name', want(nil), from.mover)
  check('moved item keeps its name', want('mover'), moved:GetName())
  check('moved item has the new parent', want(to), moved.parent)
  check('stale object does nothing', want(0), select('#', item:GetCurrentFrame()))
  -- Owners and the item itself cannot become its child.
  local inner = to:CreateEmptyMovieClip('inner')
  quiet('AddChild of an owner', inner.AddChild, inner, to)
  quiet('AddChild of itself', to.AddChild, to, to)
  quiet('AddChild of the root', to.AddChild, to, game)
  truth('owners still live', to.this ~= nil and inner.this ~= nil and game.this ~= nil)
  from:Remove()
  to:Remove()
end)

-- Tile map colours are addressed by their flat index row x columns + column.
step(function()
  local t = game:CreateEmptyMovieClip('tiles')
  check('colour before any map', want(0), t:GetMapColor(0, 0))
  t:SetMapSize(4, 3, 16, 8, 0, 0)
  check('bounds follow the map', want(0.0, 0.0, 64.0, 24.0), t:GetBound())
  check('new cells are white', want(0xFFFFFFFF), t:GetMapColor(3, 2))
  t:SetMapColor(1, 2, 0xFF112233)
  check('set colour', want(0xFF112233), t:GetMapColor(1, 2))
  -- On four columns (5, 0) is cell (1, 1) and (-1, 2) is cell (3, 1).
  t:SetMapColor(5, 0, 0xFF445566)
  check('a column past the row', want(0xFF445566, 0xFF445566), t:GetMapColor(1, 1), t:GetMapColor(5, 0))
  t:SetMapColor(-1, 2, 0xFF778899)
  check('a negative column', want(0xFF778899), t:GetMapColor(3, 1))
  local outside = {{12, 0}, {0, 3}, {0, -1}, {100, 100}, {-1, 0}}
  for _, p in ipairs(outside) do
    t:SetMapColor(p[1], p[2], 0xFF000000)
    check('get outside ' .. p[1] .. ',' .. p[2], want(0), t:GetMapColor(p[1], p[2]))
  end
  t:SetMapColor(0, 0, -1)
  check('colours read back unsigned', want(0xFFFFFFFF), t:GetMapColor(0, 0))
  check('row 1 untouched', want(0xFFFFFFFF, 0xFFFFFFFF), t:GetMapColor(0, 1), t:GetMapColor(3, 0))
  t:SetMapSize(5, 3, 16, 8, 0, 0)
  check('resized keeps nothing outside', want(0xFFFFFFFF), t:GetMapColor(4, 0))
  check('SetTileSet of a missing image', want(false), t:SetTileSet('media/image/none.png', 8, 8, 0, 0, 2, 4, 0, 0))
  check('SetTileSet', want(true), t:SetTileSet('media/image/tiles.png', 8, 8, 0, 0, 2, 4, 0, 0))
  check('SetTilePList of a missing pack', want(false), t:SetTilePList('nopack.plist', 0, 0))
  t:AddDrawPass(2)
  t:AddTileLayer(1, 1)
  t:SetTileLayerPalette(1, 2, 0, 1)
  t:SetTilePalette(1, 3, 1)
  t:SetTileOffset({1, 1})
  t:SetTileLayer(0, 0)
  t:SetTileLayer(9, 9)
  t:SetMapDraw({0, 0}, {16, 0}, {0, 8})
  t:SetVisibleTile({1, 1})
  t:SetMapClip(0, 0, 5, 3)
  for _, p in ipairs({{5, 0}, {-1, 1}, {0, 3}, {99, 99}, {0, 0}}) do t:SetMapData(p[1], p[2], 1, -1) end
  t:SetMapInvisible(0)
  t:SetMapBlendType(0)
  t:SetMapOffset(2, 2)
  t:Remove()
end)

-- The library of the root movie.
step(function()
  local n = game:GetSymbolCount()
  check('GetSymbolNameFromLibrary 0', want('Ball'), game:GetSymbolNameFromLibrary(0))
  check('GetSymbolNameFromLibrary outside', want(nil, nil), game:GetSymbolNameFromLibrary(n),
        game:GetSymbolNameFromLibrary(-1))
  check('GetSymbolIdx exact', want(0, -1, STAR_INDEX), game:GetSymbolIdx('Ball'), game:GetSymbolIdx('Star'),
        game:GetSymbolIdx('art/Star'))
  -- Adding: the name decides first, then the extension.
  check('add PNG', want(n + 1), game:AddSymbolToLibrary('media/image/UP.PNG', 'Up', false))
  check('add PNG again', want(n + 1), game:AddSymbolToLibrary('media/image/UP.PNG', 'Up', false))
  check('existing name, other file', want(n + 1), game:AddSymbolToLibrary('notes.txt', 'Up', false))
  check('after adding', want(n + 1, 'Up', n), game:GetSymbolCount(), game:GetSymbolNameFromLibrary(n),
        game:GetSymbolIdx('Up'))
  local refused = {'notes.txt', 'picture.bmp', 'noext', '.png', 'a.png.txt', 'png.', 'ogg'}
  for i, file in ipairs(refused) do
    check('refused ' .. file, want(0), game:AddSymbolToLibrary(file, 'refused' .. i, false))
  end
  check('nothing added for refused files', want(n + 1), game:GetSymbolCount())
  check('missing file acquired now', want(0), game:AddSymbolToLibrary('media/image/none.png', 'None', true))
  check('sound file acquired now', want(n + 2), game:AddSymbolToLibrary('media/sound/beep.WAV', 'Beep2', true))
  check('bare extension as name', want(n + 3), game:AddSymbolToLibrary('mp3', 'Mp', false))
  local long = string.rep('L', 70)
  check('long name', want(n + 4), game:AddSymbolToLibrary('media/image/dot.png', long, true))
  check('long name cut', want(string.rep('L', 63), n + 3), game:GetSymbolNameFromLibrary(n + 3),
        game:GetSymbolIdx(string.rep('L', 63)))
  local up = game:AddSymbol('Up', 'upItem')
  check('added image is placeable', want('Up'), up and up:GetSymbolName())
  up:Remove()
  -- Deleting by 1-based position.
  check('delete outside', want(false, false, false), game:DelSymbolFromLibrary(0),
        game:DelSymbolFromLibrary(n + 5), game:DelSymbolFromLibrary(-1))
  check('delete Up', want(true), game:DelSymbolFromLibrary(n + 1))
  check('after delete', want(n + 3, -1, n), game:GetSymbolCount(), game:GetSymbolIdx('Up'), game:GetSymbolIdx('Beep2'))
  check('deleted symbol is not found', want(nil), game:AddSymbol('Up', 'again'))
  check('added again', want(n + 4), game:AddSymbolToLibrary('media/image/dot.png', 'Up', false))
end)

-- Deleting a symbol found by its path suffix also forgets the suffix lookup; items showing it survive.
step(function()
  local c = game:CreateEmptyMovieClip('holdStar')
  local s = c:AddSymbol('Star', 'star')
  check('star shown', want('art/Star'), s:GetSymbolName())
  check('delete art/Star', want(true), game:DelSymbolFromLibrary(game:GetSymbolIdx('art/Star') + 1))
  check('suffix lookup after delete', want(nil), c:AddSymbol('Star', 'star2'))
  check('ChangeSymbol to deleted name', want(nil), (function()
    local d = c:AddSymbol('Dot', 'dd')
    d:ChangeSymbol('Star')
    return d:GetSymbolName() == 'art/Star' or nil
  end)())
  holdStar = c
end)
step(function()
  -- The item placed before the delete has been drawn since; it still answers.
  quiet('item of a deleted symbol', function() return holdStar.star:GetSymbolName() end)
  holdStar:Remove()
end)

-- Reloading one symbol by its record id.
step(function()
  local idx = game:GetSymbolIdx('Dot')
  check('png into image', want(true), game:ChangeSymbolFromLibrary(DOT_ID, 'media/image/dot2.png'))
  check('wav into image', want(false), game:ChangeSymbolFromLibrary(DOT_ID, 'media/sound/beep.wav'))
  check('png into sound', want(false), game:ChangeSymbolFromLibrary(BEEP_ID, 'media/image/dot.png'))
  check('other file acquires', want(true), game:ChangeSymbolFromLibrary(BALL_ID, 'readme.txt'))
  check('unknown id', want(false, false), game:ChangeSymbolFromLibrary(0, 'media/image/dot.png'),
        game:ChangeSymbolFromLibrary(999999, 'media/image/dot.png'))
  check('symbols kept', want(idx, 'Beep'), game:GetSymbolIdx('Dot'),
        game:GetSymbolNameFromLibrary(game:GetSymbolIdx('Beep')))
end)

-- Duplicating and swapping symbols inside clip symbols.
step(function()
  local n = game:GetSymbolCount()
  check('duplicate clip', want(true, n + 1, n), game:DuplicateSymbol('Ball', 'Ball2'), game:GetSymbolCount(),
        game:GetSymbolIdx('Ball2'))
  check('duplicate by suffix', want(true), game:DuplicateSymbol('Spin', 'Spin2'))
  check('duplicate image, sound, font, unknown', want(false, false, false, false, n + 2),
        game:DuplicateSymbol('Dot', 'D2'), game:DuplicateSymbol('Beep', 'B2'), game:DuplicateSymbol('Sans', 'S2'),
        game:DuplicateSymbol('Nope', 'N2'), game:GetSymbolCount())
  local b2 = game:AddSymbol('Ball2', 'b2')
  check('duplicate plays its copy', want(10, 'Ball2'), b2:GetTotalFrame(), b2:GetSymbolName())
  check('ChangeChildSymbol missing name', want(false, false, false), game:ChangeChildSymbol('Nope', 'Box', 'Box2'),
        game:ChangeChildSymbol('Outer', 'Nope', 'Box2'), game:ChangeChildSymbol('Outer', 'Box', 'Nope'))
  check('ChangeChildSymbol', want(true), game:ChangeChildSymbol('Outer', 'Box', 'Box2'))
  local o = game:AddSymbol('Outer', 'outer')
  check('nested use replaced', want('Box2', 'Box2'), o.b:GetSymbolName(), o.h.b:GetSymbolName())
  b2:Remove()
  o:Remove()
end)

-- ChangeSymbolAll replaces the frame's items.
step(function()
  local h = game:AddSymbol('Holder2', 'holder')
  local old = h.b
  h:ChangeSymbolAll('Box', 'Ball')
  check('ChangeSymbolAll', want(nil, 'Ball', 0), old.this, h.b and h.b:GetSymbolName(), h.b and h.b:GetZOrder())
  h:ChangeSymbolAll('Nope', 'Box')
  check('ChangeSymbolAll unknown', want('Ball'), h.b:GetSymbolName())
  h:Remove()
end)

-- Acquiring and dropping resources.
step(function()
  local n = game:GetSymbolCount()
  check('AcquireSymbol', want(true, true, false, false), game:AcquireSymbol(game:GetSymbolIdx('Dot')),
        game:AcquireSymbol(0), game:AcquireSymbol(n), game:AcquireSymbol(-1))
  check('AcquireSymbol of a missing file', want(false), game:AcquireSymbol(game:GetSymbolIdx('Ghost')))
  check('InvalidateSymbol', want(true, false, false), game:InvalidateSymbol(game:GetSymbolIdx('Dot')),
        game:InvalidateSymbol(n), game:InvalidateSymbol(-1))
  print('> budget0 ' .. game:GetSymbolNameFromLibrary(n - 1))
  check('AcquireSymbolsInTime budget 0', want(1, 1), game:AcquireSymbolsInTime(2, 0), game:AcquireSymbolsInTime(n - 1, 0))
  check('AcquireSymbolsInTime outside', want(0, 0), game:AcquireSymbolsInTime(n, 10), game:AcquireSymbolsInTime(-1, 10))
  check('AcquireSymbolsInTime all', want(n - 1), game:AcquireSymbolsInTime(1, 1000))
end)

-- A movie added at run time has its own library and shares it with other plain instances of the file.
step(function()
  local m = game:AddMovie('second.kelo', 'second', false)
  truth('movie object', type(m) == 'table' and m.this ~= nil and type(m.GetSymbolCount) == 'function')
  check('movie metatable', want('movie', true), getmetatable(m).__name, getmetatable(m) == getmetatable(game))
  check('own library', want(2, 0, -1), m:GetSymbolCount(), m:GetSymbolIdx('Only'), m:GetSymbolIdx('Ball'))
  truth('own symbols placeable', m:AddSymbol('Only', 'o') ~= nil)
  check('not in the root library', want(nil), game:AddSymbol('Only', 'o'))
  check('movie frames', want(4), m:GetTotalFrame())
  check('add to the second library', want(3), m:AddSymbolToLibrary('media/image/dot.png', 'Extra', false))
  local shared = game:AddMovie('second.kelo', 'shared', false)
  local unique = game:AddMovie('second.kelo', 'unique', true)
  check('shared and unique libraries', want(3, 2), shared:GetSymbolCount(), unique:GetSymbolCount())
  m:Remove()
  shared:Remove()
  unique:Remove()
  check('removed objects', want(nil, nil), m.this, game.second)
end)
step(function()
  -- Every instance went, so the file is read afresh.
  local again = game:AddMovie('second.kelo', 'again', false)
  check('released and reloaded', want(2), again:GetSymbolCount())
  again:Remove()
  -- A movie inside a clip goes with the clip.
  movieHolder = game:CreateEmptyMovieClip('movieHolder')
  local inner = movieHolder:AddMovie('second.kelo', 'inner', false)
  check('movie inside a clip', want(3), inner:AddSymbolToLibrary('media/image/dot.png', 'Extra2', false))
  movieHolder:Remove()
end)
step(function()
  local again = game:AddMovie('second.kelo', 'again2', false)
  check('released with its clip', want(2), again:GetSymbolCount())
  againMovie = again
end)
step(function()
  -- An image file that is not there still loads as a name (its texture comes on first use); the symbol stays.
  check('missing png into image', want(true, 'Dot'), game:ChangeSymbolFromLibrary(DOT_ID, 'media/image/missing.png'),
        game:GetSymbolNameFromLibrary(1))
  check('mp3 into sound', want(true), game:ChangeSymbolFromLibrary(BEEP_ID, 'media/sound/beep.mp3'))
end)
-- Clear and Remove take only what the script added; shape data comes from the timeline.
step(function()
  local o = game:AddSymbol('Outer', 'outer2')
  local data = o:GetShapeData('', 0)
  check('shape data', want(2, 'symbol', 'Box2', 'symbol', 'Holder'), #data, data[1].type, data[1].name,
        data[2].type, data[2].name)
  check('shape data of other frames and layers', want(0, 0, 0), #o:GetShapeData('l', 1), #o:GetShapeData('zz', 0),
        #o:GetShapeData('l', -1))
  local placedByMovie = o.b
  placedByMovie:Remove()
  truth('item placed by the movie stays', placedByMovie.this ~= nil and o.b == placedByMovie)
  local kid = o:CreateEmptyMovieClip('kid')
  local dot = o:AddSymbol('Dot', 'dot')
  o:Clear()
  check('Clear', want(nil, nil, nil, nil), kid.this, dot.this, o.kid, o.dot)
  truth('Clear keeps the clip and its frame items', o.this ~= nil and placedByMovie.this ~= nil)
  o:Remove()
  check('Remove', want(nil, nil), o.this, game.outer2)
end)

-- Frames far outside the timeline do not break the clip.
step(function()
  local b = game:AddSymbol('Ball', 'farFrames')
  for _, f in ipairs({1e30, -1e30, math.huge, 0 / 0, 2 ^ 40, '1e300'}) do
    quiet('GotoAndStop ' .. show(f), b.GotoAndStop, b, f)
    quiet('GotoAndPlay ' .. show(f), b.GotoAndPlay, b, f, true)
  end
  b:GotoAndStop(4)
  check('clip still jumps', want(4.0), b:GetCurrentFrame())
  farClip = b
end)
step(function()
  farClip:Remove()
  -- A clip symbol whose timeline places a deleted symbol: new instances, copies and clones stay usable.
  usesBox = game:AddSymbol('Holder2', 'usesBox')
  check('delete Box', want(true), game:DelSymbolFromLibrary(game:GetSymbolIdx('Box') + 1))
  check('Box gone', want(-1, nil), game:GetSymbolIdx('Box'), game:AddSymbol('Box', 'box'))
  check('duplicate a clip placing it', want(true), game:DuplicateSymbol('Holder2', 'Holder3'))
  placed = {game:AddSymbol('Holder2', 'placed1'), game:AddSymbol('Holder3', 'placed2'), usesBox:Duplicate('clone')}
  local long = string.rep('D', 70)
  check('duplicate under a long name', want(true, string.rep('D', 63)), game:DuplicateSymbol('Ball', long),
        game:GetSymbolNameFromLibrary(game:GetSymbolCount() - 1))
end)
step(function()
  for i, p in ipairs(placed) do truth('placed ' .. i .. ' live', p.this ~= nil) end
  for _, p in ipairs(placed) do p:Remove() end
  usesBox:Remove()
end)
step(function()
  againMovie:Remove()
  print('> done ' .. failures)
end)

function game:onEnterFrame()
  local f = table.remove(steps, 1)
  if f then
    local ok, err = pcall(f)
    if not ok then
      failures = failures + 1
      print('> FAIL step raised: ' .. tostring(err))
    end
  end
end
