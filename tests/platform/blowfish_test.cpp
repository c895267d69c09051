#include "script/libs/blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        out.push_back(uint8_t(std::stoul(std::string(text + i, 2), nullptr, 16)));
    return out;
}

kelo::BlowfishContext Keyed(const std::vector<uint8_t>& key) {
    kelo::BlowfishContext ctx;
    kelo::BlowfishSetKey(&ctx, key.data(), key.size());
    return ctx;
}

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published variable-key vectors (8-byte keys).
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
};

TEST(Blowfish, InitialTablesStartWithPi) {
    EXPECT_EQ(kelo::kBlowfishInitP[0], 0x243F6A88u);
    EXPECT_EQ(kelo::kBlowfishInitP[17], 0x8979FB1Bu);
    EXPECT_EQ(kelo::kBlowfishInitS[0][0], 0xD1310BA6u);
    EXPECT_EQ(kelo::kBlowfishInitS[3][255], 0x3AC372E6u);
}

TEST(Blowfish, PublishedVectors) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        const kelo::BlowfishContext ctx = Keyed(Hex(v.key));
        const std::vector<uint8_t> plain = Hex(v.plain), cipher = Hex(v.cipher);
        uint8_t out[8];
        kelo::BlowfishEncryptBlock(plain.data(), out, &ctx);
        EXPECT_EQ(0, std::memcmp(out, cipher.data(), 8));
        kelo::BlowfishDecryptBlock(cipher.data(), out, &ctx);
        EXPECT_EQ(0, std::memcmp(out, plain.data(), 8));
    }
}

TEST(Blowfish, OnlyTheFirst72KeyBytesMatterAndShortKeysRepeat) {
    std::vector<uint8_t> longKey(100);
    for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = uint8_t(i * 7 + 1);
    const kelo::BlowfishContext a = Keyed(longKey);
    const kelo::BlowfishContext b = Keyed(std::vector<uint8_t>(longKey.begin(), longKey.begin() + 72));
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));

    const std::vector<uint8_t> four = {0xDE, 0xAD, 0xBE, 0xEF};
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 18; ++i) repeated.insert(repeated.end(), four.begin(), four.end());
    const kelo::BlowfishContext c = Keyed(four), d = Keyed(repeated);
    EXPECT_EQ(0, std::memcmp(&c, &d, sizeof c));
}

TEST(Blowfish, InPlaceRoundTripAndPartialTailUntouched) {
    const kelo::BlowfishContext ctx = Keyed({'k', 'e', 'y'});
    uint8_t data[21];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i);
    uint8_t copy[sizeof data];
    std::memcpy(copy, data, sizeof data);
    kelo::BlowfishEncryptBuffer(data, sizeof data, &ctx);
    EXPECT_NE(0, std::memcmp(data, copy, 16));
    EXPECT_EQ(0, std::memcmp(data + 16, copy + 16, 5));
    kelo::BlowfishDecryptBuffer(data, sizeof data, &ctx);
    EXPECT_EQ(0, std::memcmp(data, copy, sizeof data));
}

}  // namespace
