#include "script/libs/blowfish.h"

#include <cstring>

namespace kelo {
namespace {

inline uint32_t F(const BlowfishContext* ctx, uint32_t x) {
    return ((ctx->S[0][x >> 24] + ctx->S[1][(x >> 16) & 0xFF]) ^ ctx->S[2][(x >> 8) & 0xFF]) + ctx->S[3][x & 0xFF];
}

inline uint32_t LoadBE(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void Encipher(const BlowfishContext* ctx, uint32_t* left, uint32_t* right) {
    uint32_t l = *left, r = *right;
    for (int i = 0; i < 16; ++i) {
        l ^= ctx->P[i];
        r ^= F(ctx, l);
        const uint32_t t = l;
        l = r;
        r = t;
    }
    const uint32_t t = l;
    l = r;
    r = t;
    r ^= ctx->P[16];
    l ^= ctx->P[17];
    *left = l;
    *right = r;
}

void Decipher(const BlowfishContext* ctx, uint32_t* left, uint32_t* right) {
    uint32_t l = *left, r = *right;
    for (int i = 17; i > 1; --i) {
        l ^= ctx->P[i];
        r ^= F(ctx, l);
        const uint32_t t = l;
        l = r;
        r = t;
    }
    const uint32_t t = l;
    l = r;
    r = t;
    r ^= ctx->P[1];
    l ^= ctx->P[0];
    *left = l;
    *right = r;
}

}  // namespace

void BlowfishSetKey(BlowfishContext* ctx, const uint8_t* key, size_t length) {
    std::memcpy(ctx->P, kBlowfishInitP, sizeof ctx->P);
    std::memcpy(ctx->S, kBlowfishInitS, sizeof ctx->S);
    if (length > 0) {
        size_t k = 0;
        for (int i = 0; i < 18; ++i) {
            uint32_t word = 0;
            for (int j = 0; j < 4; ++j) {
                word = (word << 8) | key[k];
                k = (k + 1) % length;
            }
            ctx->P[i] ^= word;
        }
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        Encipher(ctx, &l, &r);
        ctx->P[i] = l;
        ctx->P[i + 1] = r;
    }
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; i += 2) {
            Encipher(ctx, &l, &r);
            ctx->S[box][i] = l;
            ctx->S[box][i + 1] = r;
        }
    }
}

void BlowfishEncryptBlock(const uint8_t* in, uint8_t* out, const BlowfishContext* ctx) {
    uint32_t l = LoadBE(in), r = LoadBE(in + 4);
    Encipher(ctx, &l, &r);
    StoreBE(out, l);
    StoreBE(out + 4, r);
}

void BlowfishDecryptBlock(const uint8_t* in, uint8_t* out, const BlowfishContext* ctx) {
    uint32_t l = LoadBE(in), r = LoadBE(in + 4);
    Decipher(ctx, &l, &r);
    StoreBE(out, l);
    StoreBE(out + 4, r);
}

void BlowfishEncryptBuffer(uint8_t* bytes, size_t count, const BlowfishContext* ctx) {
    for (size_t i = 0; i + kBlowfishBlockSize <= count; i += kBlowfishBlockSize)
        BlowfishEncryptBlock(bytes + i, bytes + i, ctx);
}

void BlowfishDecryptBuffer(uint8_t* bytes, size_t count, const BlowfishContext* ctx) {
    for (size_t i = 0; i + kBlowfishBlockSize <= count; i += kBlowfishBlockSize)
        BlowfishDecryptBlock(bytes + i, bytes + i, ctx);
}

}  // namespace kelo
