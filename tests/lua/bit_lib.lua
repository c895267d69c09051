-- bit: Lua 5.3's bit32 under the name `bit`.
local ALL = 0xFFFFFFFF

local cases = {
  {bit.band(), ALL}, {bit.bor(), 0}, {bit.bxor(), 0},
  {bit.band(0xF0F0, 0xFF00, 0xF000), 0xF000}, {bit.bor(1, 2, 4), 7}, {bit.bxor(0xFF, 0x0F, 0x01), 0xF1},
  {bit.band(-1), ALL}, {bit.bor(-1), ALL}, {bit.bor(2^32 + 5), 5}, {bit.band(3.0, 2), 2},
  {bit.bnot(0), ALL}, {bit.bnot(-1), 0}, {bit.bnot(0x0F0F0F0F), 0xF0F0F0F0},
  {bit.lshift(1, 31), 0x80000000}, {bit.lshift(1, 32), 0}, {bit.lshift(ALL, -1), 0x7FFFFFFF},
  {bit.lshift(0xFF, 28), 0xF0000000}, {bit.lshift(1, math.mininteger), 0}, {bit.lshift(1, math.maxinteger), 0},
  {bit.rshift(0x80000000, 31), 1}, {bit.rshift(-1, 0), ALL}, {bit.rshift(1, -1), 2}, {bit.rshift(ALL, 32), 0},
  {bit.rshift(1, math.mininteger), 0},
  {bit.arshift(0x80000000, 1), 0xC0000000}, {bit.arshift(-1, 40), ALL}, {bit.arshift(0x7FFFFFFF, 1), 0x3FFFFFFF},
  {bit.arshift(0x80000000, -1), 0}, {bit.arshift(0x80000000, 31), ALL}, {bit.arshift(0x40000000, 40), 0},
  {bit.lrotate(0x12345678, 4), 0x23456781}, {bit.rrotate(0x12345678, 4), 0x81234567},
  {bit.lrotate(0x12345678, 32), 0x12345678}, {bit.lrotate(0x12345678, -4), 0x81234567},
  {bit.rrotate(0x12345678, 36), 0x81234567}, {bit.lrotate(1, math.mininteger), 1},
  {bit.extract(0xF0, 4, 4), 0xF}, {bit.extract(0x80000000, 31), 1}, {bit.extract(-1, 0, 32), ALL},
  {bit.extract(0x12345678, 8, 8), 0x56},
  {bit.replace(0, 0xF, 4, 4), 0xF0}, {bit.replace(-1, 0, 31), 0x7FFFFFFF},
  {bit.replace(0x12345678, 0xFFFF, 8, 8), 0x1234FF78}, {bit.replace(0, ALL, 0, 32), ALL},
}
for i, case in ipairs(cases) do
  assert(math.type(case[1]) == "integer", "case " .. i .. " should give an integer")
  assert(case[1] == case[2], string.format("case %d: got 0x%X, want 0x%X", i, case[1], case[2]))
end

assert(bit.btest() == true and bit.btest(1, 2) == false and bit.btest(3, 2) == true)

local errors = {
  {function() return bit.extract(1, -1) end, "field cannot be negative"},
  {function() return bit.extract(1, 0, 0) end, "width must be positive"},
  {function() return bit.extract(1, 30, 3) end, "trying to access non-existent bits"},
  {function() return bit.extract(1, 32) end, "trying to access non-existent bits"},
  {function() return bit.extract(1, 1, math.maxinteger) end, "trying to access non-existent bits"},
  {function() return bit.replace(1, 1, math.maxinteger, 1) end, "trying to access non-existent bits"},
  {function() return bit.band(1.5) end, "number has no integer representation"},
  {function() return bit.bor("x") end, "number expected, got string"},
  {function() return bit.bnot() end, "number expected, got no value"},
  {function() return bit.lshift(1) end, "number expected, got no value"},
}
for i, case in ipairs(errors) do
  local ok, err = pcall(case[1])
  assert(not ok and err:find(case[2], 1, true), "error case " .. i .. ": " .. tostring(err))
end
