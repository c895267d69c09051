-- json inside a full script state: a global opened at creation, conversions, keyed payloads, files by stdio.

assert(type(json) == "table" and package.loaded.json == json)
for _, name in ipairs{"parseFile", "writeFile", "decode", "encode", "crc32", "bdecode", "bencode", "strncmp", "strcmp"} do
  assert(type(json[name]) == "function", name)
end

local function compact(t) return json.encode(t, nil, "", "xor") end
local cases = {
  {{1, 2, 3}, "[1,2,3]"}, {{[1] = "a", [3] = "c"}, '["a",null,"c"]'}, {{}, "[]"}, {{["1"] = true}, "[null]"},
  {{1.0, 0.5}, "[1,0.5]"}, {{"0x1F"}, "[31]"}, {{a = {b = {}}}, '{"a":{"b":[]}}'},
}
for i, case in ipairs(cases) do
  local got = compact(case[1])
  assert(got == case[2], "encode case " .. i .. ": " .. got)
end

local t = json.decode('{"10": 1, "010": 2, "a": null, "h": "0xff", "f": 1.5}')
assert(t[10] == 1 and t["010"] == 2 and t.a == nil and t.h == 255 and t.f == 1.5)

-- Keyed payloads read back with the same key only.
for _, mode in ipairs{"xor", "blowfish"} do
  local payload = json.encode({hero = "Ann", gold = 12}, nil, "secret", mode)
  local back, unkeyed = json.decode(payload, "secret")
  assert(back.hero == "Ann" and back.gold == 12 and #unkeyed == #payload, mode)
  assert(json.decode(payload, "wrong") == nil, mode)
end
local cipher = json.encode({a = 12}, nil, "secret")
assert(#cipher == 24 and cipher:sub(-8) == "BLOWFISH")

assert(json.crc32("123456789") == 0xCBF43926 and json.crc32("", 5) == 5)
assert(json.bdecode(json.bencode("payload")) == "payload" and #json.bencode("") == 8)
assert(json.strcmp("hello", "llo", 2) == 0 and json.strncmp("hello", "he", 0, 2) == 0)
assert(json.strcmp("hello", "", 100) == 0)

-- Written with the C library, read here with io.
local path = os.tmpname()
assert(json.writeFile({1, {x = 2}}, path, "k", "xor", false, path .. ".bak"))
local f = assert(io.open(path, "rb"))
local bytes = f:read("a")
f:close()
assert(json.decode(bytes, "k")[2].x == 2)
assert(json.writeFile({3}, path, nil, nil, false, path .. ".bak"))
f = assert(io.open(path .. ".bak", "rb"))
assert(f:read("a") == bytes)
f:close()
os.remove(path)
os.remove(path .. ".bak")

-- Cycles and deep text fail with an error, not a crash.
local loop = {}
loop[1] = loop
assert(not pcall(json.encode, loop))
local ok, message = pcall(json.decode, string.rep("[", 200000))
assert(not ok and message:find("recursion too deep"))
assert(select(2, pcall(json.encode, "x")) == "checktable")
