-- HTTP requests through sendCommand against the test's loopback server (port @PORT@; @CLOSED@ has no listener).
-- Each reply prints one line; the file "done" says every expected reply came.
local base = 'http://127.0.0.1:@PORT@'
local expected, seen = 0, 0

local function show(text)
  if #text > 64 then return '#' .. #text end
  return text
end

local function reply(kind, id, b, c)
  trace('> ' .. kind .. ' ' .. id .. ' [' .. show(b) .. '] [' .. c .. ']')
  seen = seen + 1
  if seen == expected then io.open('done', 'w'):close() end
end
function onHTTPS(g, id, b, c) reply('onHTTPS', id, b, c) end
function onHPPTS(g, id, b, c) reply('onHPPTS', id, b, c) end

local function send(...)
  expected = expected + 1
  sendCommand('HTTPS', ...)
end

send('get', base .. '/hello', 'GET', 'not sent', 'X-Token :  abc  \nAuthorization: Bearer s3cr3t-key\nno colon here\nx-token: replaced')
send('post', base .. '/echo', 'post', '{"a":1}', 'Content-Length: 99')
send('typed', base .. '/echo', 'POST', 'k=v', 'Content-Type: text/plain\r\nX-Inject: a\rb\r\n')
send('missing', base .. '/missing', 'GET', '', '')
send('closed', 'http://127.0.0.1:@CLOSED@/', 'GET', '', '')
send('invalid', 'not a url', 'GET', '', '')
send('ftp', 'ftp://127.0.0.1:@PORT@/file', 'GET', '', '')
send('big', base .. '/big', 'GET', '', '')
send('bigstream', base .. '/bigstream', 'GET', '', '')
send('exact', base .. '/exact', 'GET', '', '')
send('binary', base .. '/binary', 'GET', '', '')
-- Too few elements: the missing URL reads as empty, so it is no URL.
send('short')
-- Ignored: no name, and a known name in another letter case.
sendCommand()
sendCommand('https', 'lower', base .. '/lower', 'GET', '', '')
