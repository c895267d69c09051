// The `struct` module: binary packing with the classic lua-struct format letters
//   > big endian   < little endian   ![n] alignment (default: native)   space ignored
//   x padding byte   b/B char   h/H short   l/L long   T size_t   i[n]/I[n] n-byte integer (default int)
//   f float   d double   s zero-terminated string   c[n] n chars (c0: whole string, or the size unpacked before)
#include "script/lua/script_modules.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lua/lua_args.h"

namespace kelo {

namespace {

constexpr int kMaxIntSize = 32;
constexpr int kMaxNumber = 1 << 30;  // largest count a format may name

struct NativeAlign {
    char c;
    union {
        double d;
        void* p;
        lua_Number n;
        long l;
    } u;
};
constexpr size_t kMaxAlign = offsetof(NativeAlign, u);

bool nativeLittle() {
    const uint16_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first == 1;
}

struct Header {
    bool little;
    size_t align;
};

bool isPowerOf2(size_t x) { return x != 0 && (x & (x - 1)) == 0; }

size_t readNumber(lua_State* L, const char** fmt, size_t defaultValue) {
    if (!isdigit(static_cast<unsigned char>(**fmt))) return defaultValue;
    size_t a = 0;
    do {
        a = a * 10 + static_cast<size_t>(*(*fmt)++ - '0');
        if (a > static_cast<size_t>(kMaxNumber)) luaL_error(L, "format number too large");
    } while (isdigit(static_cast<unsigned char>(**fmt)));
    return a;
}

size_t optionSize(lua_State* L, char opt, const char** fmt) {
    switch (opt) {
        case 'B':
        case 'b':
            return sizeof(char);
        case 'H':
        case 'h':
            return sizeof(short);
        case 'L':
        case 'l':
            return sizeof(long);
        case 'T':
            return sizeof(size_t);
        case 'f':
            return sizeof(float);
        case 'd':
            return sizeof(double);
        case 'x':
            return 1;
        case 'c':
            return readNumber(L, fmt, 1);
        case 'i':
        case 'I': {
            size_t size = readNumber(L, fmt, sizeof(int));
            if (size < 1 || size > static_cast<size_t>(kMaxIntSize))
                luaL_error(L, "integral size %d out of limits [1,%d]", static_cast<int>(size), kMaxIntSize);
            return size;
        }
        default:
            return 0;
    }
}

size_t paddingFor(lua_State* L, size_t offset, const Header& h, char opt, size_t size) {
    if (size == 0 || opt == 'c') return 0;
    if (size > h.align) size = h.align;
    if (!isPowerOf2(size)) luaL_argerror(L, 1, "alignment must be power of 2");
    return (size - (offset & (size - 1))) & (size - 1);
}

void controlOption(lua_State* L, char opt, const char** fmt, Header& h) {
    switch (opt) {
        case ' ':
            break;
        case '>':
            h.little = false;
            break;
        case '<':
            h.little = true;
            break;
        case '!': {
            size_t a = readNumber(L, fmt, kMaxAlign);
            if (!isPowerOf2(a)) luaL_error(L, "alignment %d is not a power of 2", static_cast<int>(a));
            h.align = a;
            break;
        }
        default:
            luaL_error(L, "invalid format option '%c'", opt);
    }
}

bool isIntegerOption(char opt) { return strchr("bBhHlLTiI", opt) != nullptr && opt != '\0'; }

bool isSignedOption(char opt) { return opt == 'b' || opt == 'h' || opt == 'l' || opt == 'i'; }

// The 64-bit pattern of an integer argument. Floats truncate; beyond the range of the option's signedness they
// saturate, and NaN reads 0, so no value converts with undefined behaviour.
uint64_t checkIntegerBits(lua_State* L, int arg, bool isSigned) {
    if (lua_isinteger(L, arg)) return static_cast<uint64_t>(lua_tointeger(L, arg));
    lua_Number n = luaL_checknumber(L, arg);
    if (std::isnan(n)) return 0;
    if (isSigned || n < 0) return static_cast<uint64_t>(saturateToInt64(n));
    if (n >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(n);
}

void putBytes(luaL_Buffer* b, const unsigned char* bytes, size_t size, bool little) {
    // `bytes` is little-endian.
    if (little) {
        luaL_addlstring(b, reinterpret_cast<const char*>(bytes), size);
    } else {
        for (size_t i = size; i-- > 0;) luaL_addchar(b, static_cast<char>(bytes[i]));
    }
}

void putInteger(luaL_Buffer* b, uint64_t bits, size_t size, bool little, bool isSigned) {
    unsigned char bytes[kMaxIntSize];
    unsigned char fill = (isSigned && (bits >> 63)) ? 0xFF : 0x00;
    for (size_t i = 0; i < size; ++i) bytes[i] = i < 8 ? static_cast<unsigned char>(bits >> (8 * i)) : fill;
    putBytes(b, bytes, size, little);
}

void copyLittle(const char* data, size_t size, bool little, unsigned char* out) {
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(little ? data[i] : data[size - 1 - i]);
}

void pushInteger(lua_State* L, const char* data, size_t size, bool little, bool isSigned) {
    unsigned char bytes[kMaxIntSize];
    copyLittle(data, size, little, bytes);
    uint64_t bits = 0;
    for (size_t i = 0; i < size && i < 8; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    if (size < 8 && isSigned && (bytes[size - 1] & 0x80)) bits |= ~static_cast<uint64_t>(0) << (8 * size);
    if (size > 8) {
        unsigned char fill = (isSigned && (bits >> 63)) ? 0xFF : 0x00;
        for (size_t i = 8; i < size; ++i) {
            if (bytes[i] != fill)
                luaL_error(L, "%d-byte integer does not fit into Lua Integer", static_cast<int>(size));
        }
    }
    if (!isSigned && (bits >> 63))
        lua_pushnumber(L, static_cast<lua_Number>(bits));
    else
        lua_pushinteger(L, static_cast<lua_Integer>(bits));
}

// The string buffer lives on the stack above the arguments, so a missing argument must be caught by position
// before a check function would read the buffer's slot.
void requireArgument(lua_State* L, int arg, int top, const char* expected) {
    if (arg > top) luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got no value", expected));
}

int pack(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    const int top = lua_gettop(L);
    Header h{nativeLittle(), 1};
    int arg = 2;
    size_t total = 0;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (*fmt != '\0') {
        char opt = *fmt++;
        size_t size = optionSize(L, opt, &fmt);
        size_t pad = paddingFor(L, total, h, opt, size);
        total += pad;
        while (pad-- > 0) luaL_addchar(&b, '\0');
        if (isIntegerOption(opt)) {
            bool isSigned = isSignedOption(opt);
            requireArgument(L, arg, top, "number");
            putInteger(&b, checkIntegerBits(L, arg++, isSigned), size, h.little, isSigned);
        } else if (opt == 'x') {
            luaL_addchar(&b, '\0');
        } else if (opt == 'f') {
            requireArgument(L, arg, top, "number");
            float f = narrowToFloat(luaL_checknumber(L, arg++));
            unsigned char bytes[sizeof(float)];
            memcpy(bytes, &f, sizeof(f));
            if (!nativeLittle()) copyLittle(reinterpret_cast<const char*>(&f), sizeof(f), false, bytes);
            putBytes(&b, bytes, sizeof(f), h.little);
        } else if (opt == 'd') {
            requireArgument(L, arg, top, "number");
            double d = luaL_checknumber(L, arg++);
            unsigned char bytes[sizeof(double)];
            memcpy(bytes, &d, sizeof(d));
            if (!nativeLittle()) copyLittle(reinterpret_cast<const char*>(&d), sizeof(d), false, bytes);
            putBytes(&b, bytes, sizeof(d), h.little);
        } else if (opt == 'c' || opt == 's') {
            size_t length = 0;
            requireArgument(L, arg, top, "string");
            const char* s = luaL_checklstring(L, arg, &length);
            if (opt == 'c') {
                if (size == 0) size = length;
                luaL_argcheck(L, length >= size, arg, "string too short");
                luaL_addlstring(&b, s, size);
            } else {
                luaL_addlstring(&b, s, length);
                luaL_addchar(&b, '\0');
                size = length + 1;
            }
            ++arg;
        } else {
            controlOption(L, opt, &fmt, h);
        }
        total += size;
    }
    luaL_pushresult(&b);
    return 1;
}

int unpack(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    size_t length = 0;
    const char* data = luaL_checklstring(L, 2, &length);
    lua_Integer start = luaL_optinteger(L, 3, 1);
    luaL_argcheck(L, start >= 1 && static_cast<lua_Unsigned>(start - 1) <= length, 3, "offset out of range");
    size_t pos = static_cast<size_t>(start - 1);
    Header h{nativeLittle(), 1};
    int results = 0;
    while (*fmt != '\0') {
        char opt = *fmt++;
        size_t size = optionSize(L, opt, &fmt);
        pos += paddingFor(L, pos, h, opt, size);
        luaL_argcheck(L, pos <= length && size <= length - pos, 2, "data string too short");
        luaL_checkstack(L, 2, "too many results");
        if (isIntegerOption(opt)) {
            pushInteger(L, data + pos, size, h.little, isSignedOption(opt));
            ++results;
        } else if (opt == 'x') {
        } else if (opt == 'f') {
            unsigned char bytes[sizeof(float)];
            copyLittle(data + pos, sizeof(float), h.little, bytes);
            float f;
            memcpy(&f, bytes, sizeof(f));
            lua_pushnumber(L, f);
            ++results;
        } else if (opt == 'd') {
            unsigned char bytes[sizeof(double)];
            copyLittle(data + pos, sizeof(double), h.little, bytes);
            double d;
            memcpy(&d, bytes, sizeof(d));
            lua_pushnumber(L, d);
            ++results;
        } else if (opt == 'c') {
            if (size == 0) {
                // The count comes from the value unpacked just before.
                if (results == 0 || !lua_isnumber(L, -1)) luaL_error(L, "format 'c0' needs a previous size");
                lua_Number n = lua_tonumber(L, -1);
                lua_pop(L, 1);
                --results;
                luaL_argcheck(L, n >= 0 && n <= static_cast<lua_Number>(length - pos), 2, "data string too short");
                size = static_cast<size_t>(n);
            }
            lua_pushlstring(L, data + pos, size);
            ++results;
        } else if (opt == 's') {
            const void* end = memchr(data + pos, '\0', length - pos);
            if (end == nullptr) luaL_error(L, "unfinished string in data");
            size = static_cast<size_t>(static_cast<const char*>(end) - (data + pos));
            lua_pushlstring(L, data + pos, size);
            ++results;
            ++size;
        } else {
            controlOption(L, opt, &fmt, h);
        }
        pos += size;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(pos) + 1);
    return results + 1;
}

int size(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    Header h{nativeLittle(), 1};
    size_t total = 0;
    while (*fmt != '\0') {
        char opt = *fmt++;
        size_t size = optionSize(L, opt, &fmt);
        total += paddingFor(L, total, h, opt, size);
        if (opt == 's')
            luaL_argerror(L, 1, "option 's' has no fixed size");
        else if (opt == 'c' && size == 0)
            luaL_argerror(L, 1, "option 'c0' has no fixed size");
        if (!isIntegerOption(opt) && !strchr("xfdc", opt)) controlOption(L, opt, &fmt, h);
        total += size;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(total));
    return 1;
}

const luaL_Reg kStructFunctions[] = {
    {"pack", pack},
    {"unpack", unpack},
    {"size", size},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_struct(lua_State* L) {
    luaL_newlib(L, kStructFunctions);
    return 1;
}

}  // namespace kelo
