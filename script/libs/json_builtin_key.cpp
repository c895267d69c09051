#include "script/libs/json_builtin_key.h"

#include <cstdint>

#ifndef KELO_JSON_KEY
#error "KELO_JSON_KEY (the built-in json key text) must be set by the build"
#endif

namespace kelo {

namespace {

constexpr char kBuiltinKey[] = KELO_JSON_KEY;
static_assert(sizeof(kBuiltinKey) - 1 == 392, "the built-in json key is a base64 text of 392 characters");

const BlowfishContext* KeyedContext() {
    static const BlowfishContext* const context = [] {
        static BlowfishContext ctx;
        BlowfishSetKey(&ctx, reinterpret_cast<const uint8_t*>(kBuiltinKey), sizeof(kBuiltinKey) - 1);
        return &ctx;
    }();
    return context;
}

// Keyed at program load, before any script can run.
const bool kKeyedAtLoad = (KeyedContext(), true);

}  // namespace

void InitBuiltinBlowfish() { KeyedContext(); }

const BlowfishContext* BuiltinBlowfish() { return KeyedContext(); }

}  // namespace kelo
