// The only translation unit that sees the package key text.
#include "package_key.h"

#include "platform/package/package_format.h"
#include "script/libs/blowfish.h"

#include <cstring>

namespace {

kelo::BlowfishContext* KeyedCipher() {
    static kelo::BlowfishContext ctx;
    kelo::BlowfishSetKey(&ctx, reinterpret_cast<const uint8_t*>(KELO_PACKAGE_KEY_TEXT),
                         std::strlen(KELO_PACKAGE_KEY_TEXT));
    return &ctx;
}

}  // namespace

const kelo::BlowfishContext& PackageCipher() {
    static const kelo::BlowfishContext* ctx = KeyedCipher();  // keyed once; static init is thread-safe
    return *ctx;
}

void DecryptPackageBytes(void* bytes, size_t count) {
    kelo::BlowfishDecryptBuffer(static_cast<uint8_t*>(bytes), count, &PackageCipher());
}

void EncryptPackageBytes(void* bytes, size_t count) {
    kelo::BlowfishEncryptBuffer(static_cast<uint8_t*>(bytes), count, &PackageCipher());
}
