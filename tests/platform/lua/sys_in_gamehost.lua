-- The sys library inside gamehost: what the desktop host answers, text fields, resources, and host-name lookups
-- polled frame by frame. Every line to check starts with "> ".
local function show(name, ...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    t[#t + 1] = (math.type(v) or type(v)) .. ':' .. tostring(v)
  end
  print('> ' .. name .. (#t > 0 and ' ' or '') .. table.concat(t, ' '))
end

show('documents', sys.getDocumentPath())
show('resources', sys.getResourcePath())
show('temporary', sys.getTemporaryPath())
show('resolution', sys.getDeviceResolution())
show('screen', sys.getScreenSize())
show('canvas bound', sys.getCanvasBound())
show('canvas scale', sys.getCanvasScale())
show('dpi', sys.getDeviceDPI())
show('hz', sys.getMonitorHz())
show('user', sys.getUserId())
show('version', sys.getVersionName())
show('language', sys.getCurrentLanguage())
show('os', sys.getOS())
local id1, id2 = sys.getDeviceId(), sys.getDeviceId()
local uuid = '^%x%x%x%x%x%x%x%x%-%x%x%x%x%-4%x%x%x%-[89AB]%x%x%x%-%x%x%x%x%x%x%x%x%x%x%x%x$'
show('device id', id1:match(uuid) ~= nil and id1:upper() == id1, id2:match(uuid) ~= nil, id1 ~= id2)
local function count(...) return select('#', ...) end
show('no results', count(sys.setWindowTitle('title')), count(sys.setWindowSize(1, 2)),
     count(sys.playMusic('media/none.ogg', true)), count(sys.stopMusic()), count(sys.setEffectVolume(0.5)),
     count(sys.setMusicVolume(0.5)), count(sys.enableAccelerator(true)),
     count(sys.setDefaultAlphaPixelFormat('RGBA8888')), count(sys.setAnimationInterval(32)))
show('strict', pcall(sys.setDefaultAlphaPixelFormat))
show('tosysstring', sys.tosysstring(sys) == sys, sys.tosysstring('text'))

-- Resources: one JSON document kept by addJson, loaded in bulk; packs and packages that do not exist.
sys.addJson('media/data/level.json')
show('json count', sys.reloadAllInTime('json,count'))
show('json pending', sys.reloadAllInTime('json', 0, 0))
show('bulk', count(sys.reloadAll()), count(sys.invalidateAll('media/data', 'json')),
     count(sys.reloadAll('level', 'json')))
show('missing pack', sys.addTexturePack('media/imagepack/none.xml'), sys.invalidateTexturePack('none.xml', true))
show('missing package', sys.addResourcePack(sys.getResourcePath() .. '/none.dat', 0))
show('list reload', sys.addResourcePack())

-- A text field clears the pointers that are down: the next move of pointer 1 reads as a new press.
function game:onMouseDown(x, y, n) print('> down ' .. n) end
function onOpenField(G)
  local id = sys.addTextInput(10, 20, 100, 30, 'start', false)
  show('field', id, sys.getTextInputText(id))
  sys.setTextInputText(id, 'changed')
  show('field text', sys.getTextInputText(id))
  sys.removeTextInput(id)
  show('field closed', sys.getTextInputText(id))
end

-- Host-name lookups, polled once a frame. Each host's answers are kept as runs: "timeout" once however many
-- frames it lasted.
local function compact(answer)
  if answer == nil or type(answer) == 'string' then return tostring(answer) end
  -- 127.0.0.1 and ::1 (either or both, as the machine's hosts file says) read as one "loopback".
  local t, seen = {}, {}
  for _, a in ipairs(answer) do
    local loopback = (a.family == 'inet' and a.addr == '127.0.0.1') or (a.family == 'inet6' and a.addr == '::1')
    local text = loopback and 'loopback' or (tostring(a.family) .. '/' .. tostring(a.addr))
    if not seen[text] then seen[text] = true t[#t + 1] = text end
  end
  return '{' .. table.concat(t, ',') .. '}'
end
local runs = {localhost = {}, invalid = {}}
local function note(list, answer)
  local text = compact(answer)
  if list[#list] ~= text then list[#list + 1] = text end
end
local frames, startTime, shared, again = 0, nil, nil, nil
function game:onEnterFrame()
  frames = frames + 1
  if frames == 1 then startTime = sys.getSystemTime() end
  if #runs.localhost < 2 then
    local answer = sys.async_getaddrinfo('localhost')
    note(runs.localhost, answer)
    if type(answer) == 'table' then
      local other = sys.async_getaddrinfo('LocalHost')
      shared = compact(other) == compact(answer)
      again = sys.async_getaddrinfo('LOCALHOST') ~= answer and compact(sys.async_getaddrinfo('localhost')) == compact(answer)
    end
  end
  if #runs.invalid < 3 then note(runs.invalid, sys.async_getaddrinfo('no-such-host.invalid')) end
  if frames == 33 then
    local d = sys.getSystemTime() - startTime
    show('system time after 32 frames', d > 0.6 and d < 3)
    show('localhost', table.concat(runs.localhost, ' '), shared, again)
    show('invalid', table.concat(runs.invalid, ' '))
  end
end
