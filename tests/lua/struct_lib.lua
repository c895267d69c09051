-- struct: pack, unpack and size with the classic lua-struct format letters.

local function bytes(...) return string.char(...) end

local packs = {
  {{"<i", 1}, bytes(1, 0, 0, 0)}, {{">i", 1}, bytes(0, 0, 0, 1)}, {{">h", -2}, bytes(255, 254)},
  {{"<H", 0xABCD}, bytes(0xCD, 0xAB)}, {{"<b", -1}, bytes(255)}, {{"<B", 200}, bytes(200)},
  {{"<i3", -1}, bytes(255, 255, 255)}, {{">I3", 0x010203}, bytes(1, 2, 3)},
  {{"<l", 1}, bytes(1, 0, 0, 0, 0, 0, 0, 0)}, {{"<T", 2}, bytes(2, 0, 0, 0, 0, 0, 0, 0)},
  {{"<bxb", 1, 2}, bytes(1, 0, 2)}, {{"s", "hi"}, "hi\0"}, {{"c0", "abc"}, "abc"}, {{"c2", "abc"}, "ab"},
  {{"!<bi", 1, 2}, bytes(1, 0, 0, 0, 2, 0, 0, 0)}, {{"!2<bi", 1, 2}, bytes(1, 0, 2, 0, 0, 0)},
  {{"<bi", 1, 2}, bytes(1, 2, 0, 0, 0)}, {{"< > <i", 1}, bytes(1, 0, 0, 0)},
  {{"<i", 3.7}, bytes(3, 0, 0, 0)}, {{"<i", 0 / 0}, bytes(0, 0, 0, 0)}, {{"<i", "7"}, bytes(7, 0, 0, 0)},
  {{"<i16", -2}, bytes(254) .. string.rep("\255", 15)}, {{"<I10", 1}, bytes(1) .. string.rep("\0", 9)},
}
for i, case in ipairs(packs) do
  local got = struct.pack(table.unpack(case[1]))
  assert(got == case[2], "pack case " .. i .. ": got " .. got:gsub(".", function(c) return c:byte() .. " " end))
end

-- Round trips of every kind.
local fmt = "<bBhHlLiIfdsc5i3I5"
local values = {-5, 250, -30000, 60000, -(2 ^ 40) // 1, 2 ^ 40 // 1, -7, 7, 0.5, math.pi, "text", "fixed", -1000, 2 ^ 39 // 1}
local packed = struct.pack(fmt, table.unpack(values))
local back = table.pack(struct.unpack(fmt, packed))
assert(back.n == #values + 1 and back[#values + 1] == #packed + 1)
for i, v in ipairs(values) do
  assert(back[i] == v, "round trip value " .. i .. ": " .. tostring(back[i]) .. " ~= " .. tostring(v))
end
for _, f in ipairs{">", "<", "!>", "!<"} do
  local p = struct.pack(f .. "hid", -3, 123456, -2.25)
  local a, b, c = struct.unpack(f .. "hid", p)
  assert(a == -3 and b == 123456 and c == -2.25, f)
end

-- Values beyond the range saturate rather than wrap unpredictably.
assert(struct.unpack("<i8", struct.pack("<i8", 1e300)) == math.maxinteger)
assert(struct.unpack("<i8", struct.pack("<i8", -1e300)) == math.mininteger)
assert(struct.unpack("<f", struct.pack("<f", 1e300)) == math.huge)
assert(struct.unpack("<L", string.rep("\255", 8)) == 2.0 ^ 64)
assert(struct.unpack("<i16", struct.pack("<i16", -2)) == -2)

-- Offsets, counts taken from the data, strings.
local v, nextPos = struct.unpack("<h", bytes(0, 1, 2), 2)
assert(v == 0x0201 and nextPos == 4)
local s, p = struct.unpack("Bc0", bytes(3) .. "abcde")
assert(s == "abc" and p == 5)
s, p = struct.unpack("s", "hi\0x")
assert(s == "hi" and p == 4)
local a, b, c = struct.unpack("!<bi", bytes(1, 0, 0, 0, 2, 0, 0, 0))
assert(a == 1 and b == 2 and c == 9)

local sizes = {{"<i", 4}, {"!<bi", 8}, {"!2<bi", 6}, {"<bi", 5}, {"c7", 7}, {"!<bd", 16}, {"<bxh", 4}, {"", 0}}
for _, case in ipairs(sizes) do
  assert(struct.size(case[1]) == case[2], "size of " .. case[1])
end

local errors = {
  {function() return struct.size("s") end, "has no fixed size"},
  {function() return struct.size("c0") end, "has no fixed size"},
  {function() return struct.pack("y", 1) end, "invalid format option 'y'"},
  {function() return struct.pack("i33", 1) end, "integral size"},
  {function() return struct.pack("i0", 1) end, "integral size"},
  {function() return struct.pack("!3i", 1) end, "alignment 3 is not a power of 2"},
  {function() return struct.pack("!4i3", 1) end, "alignment must be power of 2"},
  {function() return struct.pack("c99999999999", "x") end, "format number too large"},
  {function() return struct.pack("c5", "abc") end, "string too short"},
  {function() return struct.pack("<i", "x") end, "number expected"},
  {function() return struct.pack("<i") end, "number expected, got no value"},
  {function() return struct.pack("<bs", 1) end, "string expected, got no value"},
  {function() return struct.unpack("<i", "abc") end, "data string too short"},
  {function() return struct.unpack("b", "a", 0) end, "offset out of range"},
  {function() return struct.unpack("b", "a", 3) end, "offset out of range"},
  {function() return struct.unpack("b", "a", 2) end, "data string too short"},
  {function() return struct.unpack("b", "a", math.mininteger) end, "offset out of range"},
  {function() return struct.unpack("bc0", bytes(255) .. "abc") end, "data string too short"},
  {function() return struct.unpack("Bc0", bytes(9) .. "abc") end, "data string too short"},
  {function() return struct.unpack("c0", "abc") end, "needs a previous size"},
  {function() return struct.unpack("s", "abc") end, "unfinished string in data"},
  {function() return struct.unpack("!8bd", bytes(1, 0, 0)) end, "data string too short"},
  {function() return struct.unpack("<i16", string.rep("\0", 8) .. bytes(1) .. string.rep("\0", 7)) end, "does not fit"},
}
for i, case in ipairs(errors) do
  local ok, err = pcall(case[1])
  assert(not ok and tostring(err):find(case[2], 1, true), "error case " .. i .. ": " .. tostring(err))
end
