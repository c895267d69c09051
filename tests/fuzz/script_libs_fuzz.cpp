// The script libraries that read outside data, called from Lua with fuzzed arguments: json (plain, keyed,
// enciphered, from a file), xml (text and file), struct, bit, md5.core and zlib. The first byte picks the call;
// the rest is split at the first zero byte into two strings (a format or key, then the data).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/lua/script_state.h"
#include "tests/fuzz/fuzz_context.h"

namespace {

// Each chunk gets (a, b, path): two strings and the path of a file holding b. Errors are expected; only crashes,
// hangs and sanitizer reports count.
const char* const kCalls[] = {
    "return json.decode(b)",
    "return json.decode(b, a)",
    "return json.bdecode(b)",
    "return json.parseFile(path)",
    "return json.parseFile(path, a)",
    "local t = json.decode(b) if type(t) == 'table' then return json.encode(t) end",
    "return package.preload.xml().parseBuffer(b)",
    "return package.preload.xml().parseFile(path)",
    "return package.preload.xml().decodeFile(path)",
    "return struct.unpack(a, b)",
    "return struct.size(a)",
    "return struct.pack(a, #b, b, 1.5, b)",
    // One chunk on two lines: the bit calls read the number the struct call unpacked.
    ("local n = select(2, pcall(struct.unpack, '<i4i4', b .. '\\0\\0\\0\\0\\0\\0\\0\\0')) or 0 "
     "return bit.band(n, #a), bit.lshift(n, #b % 40), bit.extract(n, #a % 40, #b % 40), bit.replace(n, 1, #a % 33)"),
    "local md5 = package.preload['md5.core']() return md5.sum(b), md5.crypt(b, a), md5.decrypt(b, a), md5.exor(a, b)",
    "return zlib.inflate()(b)",
    "return zlib.decompress and zlib.decompress(b)",
};
constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);

lua_State* State() {
    static lua_State* L = [] {
        kelo_fuzz::Context();
        lua_State* state = kelo::CreateScriptState();
        if (!state) std::abort();
        return state;
    }();
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    kelo_fuzz::Context();
    lua_State* L = State();
    const char* call = kCalls[data[0] % kCallCount];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t restSize = size - 1;
    const char* split = static_cast<const char*>(std::memchr(rest, 0, restSize));
    const size_t aSize = split ? static_cast<size_t>(split - rest) : 0;
    const char* b = split ? split + 1 : rest;
    const size_t bSize = restSize - (split ? aSize + 1 : 0);

    static const int fd = memfd_create("script-data", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, b, bSize, 0) != static_cast<ssize_t>(bSize)) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    if (luaL_loadstring(L, (std::string("local a, b, path = ...; ") + call).c_str()) != LUA_OK) std::abort();
    lua_pushlstring(L, rest, aSize);
    lua_pushlstring(L, b, bSize);
    lua_pushstring(L, path.c_str());
    lua_pcall(L, 3, 0, 0);
    lua_settop(L, 0);
    static unsigned runs = 0;
    if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT);
    return 0;
}
