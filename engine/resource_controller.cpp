#include "engine/resource_controller.h"

namespace zelk {

namespace {
inline int32_t FoldCase(int32_t b) { return (b >= 'A' && b <= 'Z') ? (b | 0x20) : b; }
}  // namespace

uint32_t HashName(const char* name) {
    if (!name) return 0;
    uint32_t h = 5381;
    for (const char* p = name; *p; ++p) {
        // Bytes of 0x80 and above count sign-extended.
        const int32_t b = FoldCase(static_cast<int32_t>(static_cast<int8_t>(*p)));
        h = h * 33u + static_cast<uint32_t>(b);
    }
    return h;
}

bool NameEqualsNoCase(const char* a, const char* b) {
    if (!a || !b) return a == b;
    for (;; ++a, ++b) {
        const int32_t ca = FoldCase(static_cast<unsigned char>(*a));
        const int32_t cb = FoldCase(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

}  // namespace zelk
