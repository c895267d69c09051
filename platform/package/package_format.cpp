/*
 * Orders package entry names the way package directories are sorted and searched, folding ASCII
 * case. Records are read as raw little-endian memory, which the assertion enforces when building.
 */
#include "platform/package/package_format.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "package records are read as little-endian memory");

int ComparePackageNames(const char* a, const char* b) {
    for (size_t i = 0; i < kPackageNameSize; ++i) {
        char ca = a[i], cb = b[i];
        if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
        if (ca == cb) {
            if (ca == 0) return 0;
            continue;
        }
        if (ca == 0) return -1;
        if (cb == 0) return 1;
        // Bytes compare as signed 8-bit values: 'a' (97) against 0xE9 (-23) gives 120, so the name
        // with 0xE9 sorts first.
        return int(int8_t(ca)) - int(int8_t(cb));
    }
    return 0;
}
