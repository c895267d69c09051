#include "platform/media/symbol_font.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/media/font_file.h"

namespace {
constexpr size_t kFontPathSize = 256;
}

bool CSymbolFont::LoadFile(const char* name, int) {
    char path[kFontPathSize];
    const int n = std::snprintf(path, sizeof(path), "media/font/%s", name ? name : "");
    // A cut path would name another file.
    if (n < 0 || size_t(n) >= sizeof(path)) return true;
    const std::string symbolName(record.name, strnlen(record.name, sizeof(record.name)));
    loadFontFile(path, symbolName.c_str());
    return true;
}
