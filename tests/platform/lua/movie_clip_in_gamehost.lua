-- Every method of the MovieClip, Symbol and movie library tables called in a running game with good and with
-- wrong arguments: nothing crashes, and only the methods that read their names, labels or numbers strictly raise.
local failures = {}
local function check(ok, what) if not ok then failures[#failures + 1] = what end end
local function eq(got, want, what) check(got == want, what .. ': want ' .. tostring(want) .. ', got ' .. tostring(got)) end

local clipMethods = {
  'Stop', 'Play', 'GetPlaying', 'GotoAndPlay', 'GotoAndStop', 'GetCurrentFrame', 'SetFrameSpeed', 'GetFrameSpeed',
  'GetTotalFrame', 'GetMousePos', 'GetMouseDown', 'GetKeyDown', 'AddSymbol', 'AddSymbolWithKey', 'AddMovie',
  'AddLabel', 'ChangeSymbolAll', 'CreateEmptyMovieClip', 'AddShapeImage', 'CreateObject', 'ClearCanvas', 'Clear',
  'SetLineStyle', 'SetLineStyleRGBA', 'MoveTo', 'LineTo', 'Circle', 'Triangle', 'Rectangle', 'SetMouseCapture',
  'GetMouseCapture', 'SetMouseLock', 'ReleaseMouseLock', 'SetCameraTranslation', 'SetCameraScale',
  'SetCameraRotate', 'GetCameraTranslation', 'GetCameraScale', 'GetCameraRotate', 'SetViewportTranslation',
  'SetViewportScale', 'SetViewportRotate', 'GetViewportTranslation', 'GetViewportScale', 'GetViewportRotate',
  'SetSoundEnable', 'IsSoundEnable', 'SetInputEnable', 'IsInputEnable', 'SetMsgFilter', 'GetMsgFilter',
  'SetSpriteMode', 'IsSpriteMode', 'SetWorldParent', 'IsWorldParent', 'SetEnableEventCapture',
  'IsEnableEventCapture', 'Remove', 'GetShapeData', 'GetShapeList', 'SetZOrder', 'AddChild', 'SetTileSet',
  'SetTilePList', 'AddDrawPass', 'AddTileLayer', 'SetTileLayerPalette', 'SetTilePalette', 'SetTileOffset',
  'SetTileLayer', 'SetMapSize', 'SetMapDraw', 'SetVisibleTile', 'SetMapClip', 'SetMapData', 'SetMapInvisible',
  'SetMapBlendType', 'SetMapOffset', 'SetMapColor', 'GetMapColor'}
local symbolMethods = {'SetClipRect', 'GetClipRect', 'ChangeSymbol', 'GetSymbolName'}
local libraryMethods = {
  'AddSymbolToLibrary', 'DelSymbolFromLibrary', 'ChangeSymbolFromLibrary', 'DuplicateSymbol', 'ChangeChildSymbol',
  'GetSymbolNameFromLibrary', 'GetSymbolIdx', 'GetSymbolCount', 'AcquireSymbol', 'AcquireSymbolsInTime',
  'InvalidateSymbol', 'ReloadSymbols', 'InvalidateSymbols'}
eq(#clipMethods, 80, 'MovieClip methods') eq(#symbolMethods, 4, 'Symbol methods') eq(#libraryMethods, 13, 'library')

-- The methods that read a name, label, key or definition strictly, and the argument sets that may make them raise.
local strict = {GetKeyDown = true, AddSymbol = true, AddSymbolWithKey = true, AddMovie = true, AddLabel = true,
  ChangeSymbolAll = true, CreateEmptyMovieClip = true, AddShapeImage = true, CreateObject = true,
  GetShapeData = true, ChangeSymbol = true}
local wrong = {{}, {nil}, {{}}, {'x'}, {true}, {-1, -1, -1, -1, -1, -1, -1, -1, -1},
  {1e300, -1e300, 0 / 0, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300}, {function() end, {1, 2}, 'y', false}}

-- make() gives the object each method is tried on: a fresh one per method when calls may remove or move it.
local function sweep(make, names, what)
  for _, name in ipairs(names) do
    local object = make(name)
    local f = object[name]
    check(type(f) == 'function', what .. ':' .. name .. ' is missing')
    for i, args in ipairs(wrong) do
      if type(f) == 'function' then
        local ok, err = pcall(f, object, table.unpack(args, 1, 9))
        check(ok or strict[name], what .. ':' .. name .. ' raised on wrong set ' .. i .. ': ' .. tostring(err))
      end
    end
  end
end

-- A clip of its own for the sweep (AddChild, Clear and Remove would move or empty the game), the root movie for
-- the library and a placed image for the Symbol table.
local function freshClip(name) return game:CreateEmptyMovieClip('sweep' .. name) end
sweep(freshClip, clipMethods, 'MovieClip')
sweep(function(name) return game:AddSymbol('Box', 'sweep' .. name) end, symbolMethods, 'MovieClip Symbol')
sweep(function(name) return game:AddSymbol('Pic', 'sweep' .. name) end, symbolMethods, 'Symbol')
sweep(function() return game end, libraryMethods, 'movie')

-- Released objects answer nothing and raise nothing, whatever the arguments.
local gone = game:CreateEmptyMovieClip('gone')
gone:Remove()
for _, name in ipairs(clipMethods) do
  local ok, n = pcall(function(...) return select('#', gone[name](gone, ...)) end, 'x', {}, 1)
  check(ok and n == 0, 'released MovieClip:' .. name)
end

-- The library with real files: a png and a wav of the bundle become symbols that clips show and play.
local count = game:GetSymbolCount()
local n = game:AddSymbolToLibrary('media/image/added.png', 'Added', true)
eq(n, count + 1, 'png added') eq(game:AddSymbolToLibrary('media/image/added.png', 'Added', true), n, 'again')
local shown = game:AddSymbol('Added', 'addedShape')
eq(shown and shown:GetSymbolName(), 'Added', 'added image shown')
eq(game:AddSymbolToLibrary('media/sound/added.wav', 'AddedSound', false), count + 2, 'wav added')
eq(type(game:AddSymbol('AddedSound')), 'table', 'a sound item of the added symbol')
eq(game:AddSymbolToLibrary('media/image/missing.png', 'Missing', true), 0, 'missing file acquired now')
eq(game:AddSymbolToLibrary('media/sound/added.wav', 'WrongKind.png', false), count + 3, 'the file decides the kind')
-- The wrong-argument sweep may have taken symbols out (lenient numbers): Pic is found by name.
local pic = game:GetSymbolIdx('Pic')
check(pic >= 0, 'Pic listed')
eq(game:ChangeSymbolFromLibrary(3, 'media/sound/added.wav'), false, 'a wav for the image symbol of id 3')
eq(game:ChangeSymbolFromLibrary(3, 'media/image/added.png'), true, 'a png for it')
eq(game:GetSymbolIdx('Pic'), pic, 'still listed')
eq(game:DelSymbolFromLibrary(n), true, 'added symbol deleted')
eq(shown:GetSymbolName(), 'Added', 'its item still shows it')

trace('movie clip lua: ' .. (#failures == 0 and 'ok' or table.concat(failures, '; ')))
