-- md5.core: digests (RFC 1321's test suite), exor, and the seeded stream cipher.
local md5 = package.preload["md5.core"]()

local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end

local suite = {
  {"", "d41d8cd98f00b204e9800998ecf8427e"},
  {"a", "0cc175b9c0f1b6a831c399e269772661"},
  {"abc", "900150983cd24fb0d6963f7d28e17f72"},
  {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
  {string.rep("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
}
for _, case in ipairs(suite) do
  local digest = md5.sum(case[1])
  assert(#digest == 16 and hex(digest) == case[2], "md5 of '" .. case[1] .. "'")
end
assert(hex(md5.sum("a\0b")) ~= hex(md5.sum("a")), "embedded zeros count")

assert(md5.exor("abc", "abc") == "\0\0\0")
assert(md5.exor("\1\2", "\3\3") == "\2\1")
assert(md5.exor("", "") == "")

-- Cyphertext = seed length byte, seed, then each byte of the message xor-ed with the digest of the block
-- (seed zero-padded to 16 bytes, then the key), the block's first 16 bytes being replaced by each coded chunk.
local message = "twenty bytes of txt"
message = message .. "!"
local key, seed = "key", "s"
local block = seed .. string.rep("\0", 15) .. key
local c1 = md5.exor(md5.sum(block), message:sub(1, 16))
local c2 = md5.exor(md5.sum(c1 .. key):sub(1, 4), message:sub(17, 20))
local cypher = md5.crypt(message, key, seed)
assert(cypher == "\1" .. seed .. c1 .. c2, "cyphertext format")
assert(md5.decrypt(cypher, key) == message)
assert(md5.decrypt(cypher, "other") ~= message)

for _, len in ipairs{0, 1, 15, 16, 17, 100} do
  local m = string.rep("x", len)
  assert(md5.decrypt(md5.crypt(m, "k", "0123456789abcdef"), "k") == m)
  local timed = md5.crypt(m, "k")
  assert(#timed == len + 1 + timed:byte(1) and md5.decrypt(timed, "k") == m)
end

local errors = {
  {function() return md5.exor("a", "bc") end, "lengths must be equal"},
  {function() return md5.crypt("m", "k", string.rep("s", 17)) end, "seed too long"},
  {function() return md5.crypt("m", string.rep("k", 257), "s") end, "key too long"},
  {function() return md5.crypt("m") end, "string expected, got no value"},
  {function() return md5.decrypt("", "k") end, "invalid cyphered string"},
  {function() return md5.decrypt("\5ab", "k") end, "invalid cyphered string"},
  {function() return md5.decrypt("\200" .. string.rep("x", 300), "k") end, "invalid cyphered string"},
  {function() return md5.sum() end, "string expected, got no value"},
}
for i, case in ipairs(errors) do
  local ok, err = pcall(case[1])
  assert(not ok and tostring(err):find(case[2], 1, true), "error case " .. i .. ": " .. tostring(err))
end
