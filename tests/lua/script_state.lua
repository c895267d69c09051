-- A fresh script state: trimmed libraries, global modules, preloads, package settings, the built-in chunk.

local absent = {
  {"_G", "require"}, {"_G", "dofile"},
  {"os", "execute"}, {"os", "exit"}, {"os", "getenv"}, {"os", "rename"}, {"os", "setlocale"},
  {"io", "popen"}, {"package", "loadlib"}, {"debug", "sethook"}, {"debug", "getlocal"},
  {"debug", "getregistry"}, {"debug", "setmetatable"}, {"debug", "upvalueid"},
}
for _, entry in ipairs(absent) do
  assert(_G[entry[1]][entry[2]] == nil, entry[1] .. "." .. entry[2] .. " should be absent")
end
-- The standard loadfile and load are gone; the engine's own take their names and load nothing without a native
-- converter.
assert(select("#", loadfile("tests/lua/script_state.lua")) == 1 and loadfile("tests/lua/script_state.lua") == nil)
assert(load("return 1") == nil and load("return 1", tostring)() == 1)

local present = {
  _G = {"assert", "collectgarbage", "error", "getmetatable", "ipairs", "next", "pairs", "pcall", "print", "warn",
        "rawequal", "rawlen", "rawget", "rawset", "select", "setmetatable", "tonumber", "tostring", "type", "xpcall"},
  os = {"clock", "date", "difftime", "remove", "time", "tmpname"},
  io = {"close", "flush", "input", "lines", "open", "output", "read", "tmpfile", "type", "write"},
  package = {"searchpath"},
  math = {"atan2", "cosh", "sinh", "tanh", "pow", "frexp", "ldexp", "log10", "floor", "tointeger"},
  string = {"format", "pack", "rep"}, table = {"concat", "move"}, coroutine = {"wrap", "close"}, utf8 = {"char"},
}
for lib, names in pairs(present) do
  for _, name in ipairs(names) do
    assert(type(_G[lib][name]) == "function", lib .. "." .. name .. " should be a function")
  end
end
assert(_G._G == _G and _VERSION == "Lua 5.4")

local debugKeys = {}
for k in pairs(debug) do debugKeys[#debugKeys + 1] = k end
table.sort(debugKeys)
assert(table.concat(debugKeys, ",") == "getinfo,traceback", table.concat(debugKeys, ","))

-- Calling require is the ordinary error for calling a nil value.
local ok, err = pcall(function() return require("anything") end)
assert(not ok and err:find("attempt to call a nil value", 1, true), err)

-- The compatibility math functions compute what Lua 5.3's did.
assert(math.pow(2, 10) == 1024 and math.ldexp(0.5, 3) == 4 and math.log10(1000) == 3)
local m, e = math.frexp(8)
assert(m == 0.5 and e == 4)
assert(math.abs(math.atan2(1, 1) - math.pi / 4) < 1e-12)

-- Global modules, also in package.loaded.
for _, name in ipairs{"bit", "struct", "json", "zlib", "sys"} do
  assert(type(_G[name]) == "table", name .. " should be a global table")
  assert(package.loaded[name] == _G[name], name .. " should be in package.loaded")
end
local deflated = zlib.deflate()("hello hello hello hello", "finish")
assert(zlib.inflate()(deflated) == "hello hello hello hello")

-- package: empty path, no searchers, the stock fields.
assert(package.path == "")
assert(type(package.searchers) == "table" and next(package.searchers) == nil)
assert(type(package.config) == "string" and type(package.cpath) == "string")
assert(type(package.loaded) == "table" and type(package.preload) == "table")

-- Preloads return a fresh table per call and register nothing.
for _, name in ipairs{"socket.core", "mime.core", "md5.core", "xml", "astar", "astar2", "grid", "dungeon"} do
  local opener = package.preload[name]
  assert(type(opener) == "function", name .. " should be preloaded")
  local a, b = opener(), opener()
  assert(type(a) == "table" and type(b) == "table" and a ~= b, name .. " should give fresh tables")
  assert(package.loaded[name] == nil, name .. " should not be in package.loaded")
end
assert(xml == nil and md5 == nil and socket == nil and mime == nil and astar == nil and astar2 == nil)
assert(type(package.preload["md5.core"]().sum) == "function")
assert(type(package.preload["socket.core"]().tcp) == "function")
assert(type(package.preload["mime.core"]().b64) == "function")

-- The built-in chunk defines onNextFrame, which reports the collector's count through trace.
assert(type(onNextFrame) == "function")
local seen
trace = function(...) seen = table.pack(...) end
onNextFrame()
assert(seen.n == 2 and seen[1] == "collectgarbage" and type(seen[2]) == "number" and seen[2] > 0)
trace = nil

-- Strings keep their methods.
assert(("abc"):upper() == "ABC")
