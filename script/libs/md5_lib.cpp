// The `md5.core` module: MD5 digests and the MD5-based stream cipher of lua-md5 (cipher-feedback mode), whose
// cyphertexts scripts keep, so the format stays: seed length byte, seed, then the coded bytes.
#include "script/lua/script_modules.h"

#include <md5.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace kelo {

namespace {

constexpr size_t kBlockSize = MD5_DIGEST_LENGTH;  // 16
constexpr size_t kMaxKey = 256;

void digest(const char* data, size_t length, char out[kBlockSize]) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const uint8_t*>(data), length);
    uint8_t result[MD5_DIGEST_LENGTH];
    MD5Final(result, &ctx);
    memcpy(out, result, kBlockSize);
}

int sum(lua_State* L) {
    size_t length = 0;
    const char* message = luaL_checklstring(L, 1, &length);
    char out[kBlockSize];
    digest(message, length, out);
    lua_pushlstring(L, out, kBlockSize);
    return 1;
}

int exor(lua_State* L) {
    size_t l1 = 0;
    size_t l2 = 0;
    const char* s1 = luaL_checklstring(L, 1, &l1);
    const char* s2 = luaL_checklstring(L, 2, &l2);
    luaL_argcheck(L, l1 == l2, 2, "lengths must be equal");
    luaL_Buffer b;
    char* out = luaL_buffinitsize(L, &b, l1);
    for (size_t i = 0; i < l1; ++i) out[i] = static_cast<char>(s1[i] ^ s2[i]);
    luaL_pushresultsize(&b, l1);
    return 1;
}

// The block that seeds the stream: the seed zero-padded to one digest, followed by the key (argument 2).
size_t initBlock(lua_State* L, const char* seed, size_t seedLength, char* block) {
    size_t keyLength = 0;
    const char* key = luaL_checklstring(L, 2, &keyLength);
    if (keyLength > kMaxKey) luaL_error(L, "key too long (> %d)", static_cast<int>(kMaxKey));
    memset(block, 0, kBlockSize);
    memcpy(block, seed, seedLength);
    memcpy(block + kBlockSize, key, keyLength);
    return kBlockSize + keyLength;
}

// Each digest of the block codes the next 16 bytes; the coded bytes (the cyphertext) feed the block back.
void codeStream(lua_State* L, const char* in, size_t length, char* block, size_t blockLength, bool decoding) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (length > 0) {
        char code[kBlockSize];
        digest(block, blockLength, code);
        size_t n = length < kBlockSize ? length : kBlockSize;
        for (size_t i = 0; i < n; ++i) code[i] = static_cast<char>(code[i] ^ in[i]);
        luaL_addlstring(&b, code, n);
        memcpy(block, decoding ? in : code, n);
        in += n;
        length -= n;
    }
    luaL_pushresult(&b);
}

int crypt(lua_State* L) {
    size_t messageLength = 0;
    const char* message = luaL_checklstring(L, 1, &messageLength);
    luaL_checkstring(L, 2);
    if (lua_isnone(L, 3)) {
        lua_settop(L, 2);
        // No seed given: the current time's bytes.
        time_t now = time(nullptr);
        lua_pushlstring(L, reinterpret_cast<const char*>(&now), sizeof(now));
    }
    size_t seedLength = 0;
    const char* seed = luaL_checklstring(L, 3, &seedLength);
    if (seedLength > kBlockSize) luaL_error(L, "seed too long (> %d)", static_cast<int>(kBlockSize));
    char block[kBlockSize + kMaxKey];
    block[0] = static_cast<char>(seedLength);
    memcpy(block + 1, seed, seedLength);
    lua_pushlstring(L, block, seedLength + 1);
    size_t blockLength = initBlock(L, seed, seedLength, block);
    codeStream(L, message, messageLength, block, blockLength, false);
    lua_concat(L, 2);
    return 1;
}

int decrypt(lua_State* L) {
    size_t length = 0;
    const char* cypher = luaL_checklstring(L, 1, &length);
    size_t seedLength = length > 0 ? static_cast<unsigned char>(cypher[0]) : 0;
    luaL_argcheck(L, length >= seedLength + 1 && seedLength <= kBlockSize, 1, "invalid cyphered string");
    const char* seed = cypher + 1;
    char block[kBlockSize + kMaxKey];
    size_t blockLength = initBlock(L, seed, seedLength, block);
    codeStream(L, cypher + seedLength + 1, length - seedLength - 1, block, blockLength, true);
    return 1;
}

const luaL_Reg kMd5Functions[] = {
    {"sum", sum}, {"exor", exor}, {"crypt", crypt}, {"decrypt", decrypt}, {nullptr, nullptr},
};

}  // namespace

int luaopen_md5_core(lua_State* L) {
    luaL_newlib(L, kMd5Functions);
    return 1;
}

}  // namespace kelo
