-- receive2 and send2 on a loopback connection (127.0.0.1 only).
local socket = package.preload["socket.core"]()

local server = assert(socket.tcp())
assert(server:bind("127.0.0.1", 0))
assert(server:listen(1))
local _, port = server:getsockname()
local client = assert(socket.tcp())
client:settimeout(5)
assert(client:connect("127.0.0.1", port))
server:settimeout(5)
local peer = assert(server:accept())
peer:settimeout(5)

local function check(label, got, want)
  for i = 1, 3 do
    assert(got[i] == want[i], string.format("%s: result %d is %s, want %s", label, i, tostring(got[i]), tostring(want[i])))
  end
end

-- A count: 4 of 10 bytes arrive, then the 6 missing ones with the 4 as prefix.
assert(peer:send("abcd"))
local r = {client:receive2(10)}
check("count, partial", r, {nil, "timeout", "abcd"})
assert(peer:send("efghij"))
check("count, rest", {client:receive2(10, r[3])}, {"abcdefghij", nil, nil})

-- A line: CR dropped, LF not kept, the rest stays buffered (so no read from the network is needed).
assert(peer:send("a\r\nb"))
check("line", {client:receive2("*l")}, {"a", nil, nil})
client:settimeout(0)
check("buffered rest", {client:receive2(1)}, {"b", nil, nil})
check("line without data", {client:receive2()}, {nil, "timeout", ""})
check("line with prefix, no data", {client:receive2("*l", "pre")}, {nil, "timeout", "pre"})
client:settimeout(5)
assert(peer:send("no end"))
check("unfinished line", {client:receive2("*l")}, {nil, "timeout", "no end"})

-- A count no larger than the prefix is already complete.
check("count within prefix", {client:receive2(2, "abc")}, {"abc", nil, nil})

-- Everything: incomplete while the connection is open, complete once the peer closed.
assert(peer:send("xyz"))
check("all, open", {client:receive2("*a")}, {nil, "timeout", "xyz"})

-- send2: at most 8192 bytes per call, continued from the last index sent.
local big = string.rep("0123456789", 2000)
check("send2 first", {client:send2(big)}, {nil, "timeout", 8192})
check("send2 second", {client:send2(big, 8193)}, {nil, "timeout", 16384})
check("send2 last", {client:send2(big, 16385)}, {20000, nil, nil})
assert(peer:receive(20000) == big)
check("send2 empty range", {client:send2("abc", 4)}, {3, nil, nil})
check("send2 reversed", {client:send2("abc", 3, 2)}, {2, nil, nil})
check("send2 from the end", {client:send2("abcdef", -2)}, {6, nil, nil})
check("send2 clamped", {client:send2("abcdef", -100, 100)}, {6, nil, nil})
check("send2 NaN", {client:send2("abc", 0 / 0, 1)}, {1, nil, nil})
assert(peer:receive(2 + 6 + 1) == "efabcdefa")
local received, sent = client:getstats()
assert(sent == 20000 + 2 + 6 + 1, "sent statistics " .. tostring(sent))
assert(received == 10 + 3 + 1 + 6 + 3, "received statistics " .. tostring(received))

peer:close()
check("all, closed", {client:receive2("*a", "xyz")}, {"xyz", nil, nil})
check("count, closed", {client:receive2(5)}, {nil, "closed", ""})
client:close()

-- Strict arguments and foreign objects.
local other = assert(socket.tcp())
local errors = {
  {function() return client.receive2(other) end, "tcp{client} expected"},
  {function() return client.receive2(server) end, "tcp{client} expected"},
  {function() return client.send2(io.stdout, "x") end, "tcp{client} expected"},
  {function() return client.send2(nil, "x") end, "tcp{client} expected"},
}
local sample = assert(socket.tcp())
assert(sample:bind("127.0.0.1", 0) and sample:listen(1))
local _, p2 = sample:getsockname()
local c2 = assert(socket.tcp())
c2:settimeout(5)
assert(c2:connect("127.0.0.1", p2))
table.insert(errors, {function() return c2:receive2("x") end, "invalid receive pattern"})
table.insert(errors, {function() return c2:receive2("l") end, "invalid receive pattern"})
table.insert(errors, {function() return c2:receive2({}) end, "string expected"})
table.insert(errors, {function() return c2:receive2(1, {}) end, "string expected"})
table.insert(errors, {function() return c2:send2() end, "string expected, got no value"})
table.insert(errors, {function() return c2:send2("x", "y") end, "number expected"})
for i, case in ipairs(errors) do
  local ok, err = pcall(case[1])
  assert(not ok and tostring(err):find(case[2], 1, true), "error case " .. i .. ": " .. tostring(err))
end

-- Opening socket.core again gives its classes fresh method tables; the additions are there again.
local again = package.preload["socket.core"]()
assert(again ~= socket)
local fresh = assert(again.tcp())
assert(getmetatable(c2).__index.receive2 and getmetatable(c2).__index.send2)
c2:close()
sample:close()
server:close()
other:close()
fresh:close()
