// dungeon.init, release, setOption, setTileCatalog, setAutoGenerator, rand, srand and getLastError.
#include <cstring>

#include "modules/dungeon/dungeon_lua.h"
#include "lua/lua_args.h"

namespace kelo {

namespace {

// Raises a Lua error, which does not return, unless argument 1 is a table.
void checkTable(lua_State* L) {
    if (!lua_istable(L, 1)) luaL_error(L, "checktable");
}

// The integer key of a pair within [0, count), or -1.
int64_t keyIndex(lua_State* L, int keyIndexOnStack, int64_t count) {
    // A float key with an integral value, such as 2.0, also passes.
    int isInteger = 0;
    lua_Integer key = lua_tointegerx(L, keyIndexOnStack, &isInteger);
    return isInteger && key >= 0 && key < count ? key : -1;
}

// Only a nil field takes the default; any other value goes through getInt whatever its type.
int32_t fieldInt(lua_State* L, int table, const char* name, int32_t absent) {
    int32_t value = absent;
    if (lua_getfield(L, table, name) != LUA_TNIL) value = getInt(L, -1);
    lua_pop(L, 1);
    return value;
}

// Nil gets no default here: a missing field yields whatever getInt64 makes of nil.
int64_t fieldInt64(lua_State* L, int table, const char* name) {
    lua_getfield(L, table, name);
    int64_t value = getInt64(L, -1);
    lua_pop(L, 1);
    return value;
}

}  // namespace

// Width and height default to the current size, so init(seed) keeps it. The size is checked before
// Init, so a rejected size leaves the state as it was.
int dungeonInit(lua_State* L) {
    DungeonState& state = DungeonState::Get();
    lua_Integer seed = luaL_optinteger(L, 1, 0);
    lua_Integer width = luaL_optinteger(L, 2, state.width);
    lua_Integer height = luaL_optinteger(L, 3, state.height);
    if (!DungeonState::SizeValid(width, height))
        return luaL_error(L, "dungeon size %I x %I out of range (1..%I a side, at most %I cells)", width, height,
                          static_cast<lua_Integer>(kMaxDungeonSide), static_cast<lua_Integer>(kMaxDungeonCells));
    state.Init(seed, width, height);
    lua_pushboolean(L, 1);
    return 1;
}

int dungeonRelease(lua_State*) {
    DungeonState::Get().Release();
    return 0;
}

// Options persist between calls: only the names present in the table change, unknown names are
// ignored, and a non-string key is skipped.
int dungeonSetOption(lua_State* L) {
    checkTable(L);
    DungeonOptions& options = DungeonState::Get().options;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        // Only string keys name options (converting another key in place would break the walk).
        if (lua_type(L, -2) == LUA_TSTRING) {
            const char* key = lua_tostring(L, -2);
            if (std::strcmp(key, kLakeFrequencesKey) == 0) {
                // Lua indices 1 to 5 fill weights 0 to 4.
                for (int i = 0; i < 5; ++i) getIndexInt(L, -1, i + 1, options.lakeFrequences[i]);
            } else {
                int option = DungeonOptions::Find(key);
                if (option >= 0) options.values[option] = getInt(L, -1);
            }
        }
        // Pops the value only; the key stays for lua_next.
        lua_pop(L, 1);
    }
    return 0;
}

// Entries missing from the table keep their earlier values; keys outside 0..kTileCatalogSize-1 and
// non-table values are ignored.
int dungeonSetTileCatalog(lua_State* L) {
    checkTable(L);
    TileCatalog& catalog = DungeonState::Get().catalog;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        int64_t tile = keyIndex(L, -2, kTileCatalogSize);
        if (tile >= 0 && lua_istable(L, -1)) {
            // An absolute index, because fieldInt and fieldInt64 push and pop above it.
            int value = lua_gettop(L);
            TileCatalogEntry& entry = catalog.entries[tile];
            entry.drawPriority = fieldInt(L, value, "drawPriority", 0);
            entry.flags = static_cast<uint64_t>(fieldInt64(L, value, "flags"));
            entry.mechFlags = static_cast<uint64_t>(fieldInt64(L, value, "mechFlags"));
        }
        lua_pop(L, 1);
    }
    return 0;
}

int dungeonSetAutoGenerator(lua_State* L) {
    checkTable(L);
    AutoGeneratorEntry* entries = DungeonState::Get().autoGenerators;
    // Every entry is reset first, so the table replaces the whole list rather than patching it.
    for (int i = 0; i < kAutoGeneratorCount; ++i) entries[i] = AutoGeneratorEntry{};
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        int64_t index = keyIndex(L, -2, kAutoGeneratorCount);
        if (index >= 0 && lua_istable(L, -1)) {
            int value = lua_gettop(L);
            AutoGeneratorEntry& e = entries[index];
            // Foundation types default to -1; the other fields default to 0.
            e.requiredDungeonFoundationType = fieldInt(L, value, "requiredDungeonFoundationType", -1);
            e.requiredLiquidFoundationType = fieldInt(L, value, "requiredLiquidFoundationType", -1);
            e.countDungeonFoundationType = fieldInt(L, value, "countDungeonFoundationType", -1);
            e.countLiquidFoundationType = fieldInt(L, value, "countLiquidFoundationType", -1);
            e.minPercent = fieldInt(L, value, "minPercent", 0);
            e.layer = fieldInt(L, value, "layer", 0);
            e.tile = fieldInt(L, value, "tile", 0);
            e.startProbability = fieldInt(L, value, "startProbability", 0);
            e.probabilityDecrement = fieldInt(L, value, "probabilityDecrement", 0);
            e.flags = fieldInt64(L, value, "flags");
        }
        lua_pop(L, 1);
    }
    return 0;
}

int dungeonRand(lua_State* L) {
    lua_Integer lo = luaL_optinteger(L, 1, 0), hi = luaL_optinteger(L, 2, 0);
    // The span is checked before drawing, so an error consumes nothing from the random stream.
    if (!RandomStream::SpanFits(lo, hi))
        return luaL_error(L, "rand span from %I to %I exceeds 4294967295 values", lo, hi);
    lua_pushinteger(L, DungeonState::Get().random.Range(lo, hi));
    return 1;
}

int dungeonSrand(lua_State* L) {
    // A missing seed seeds with 0.
    DungeonState::Get().random.Seed(luaL_optinteger(L, 1, 0));
    return 0;
}

int dungeonGetLastError(lua_State* L) {
    const std::string& text = DungeonState::Get().lastError;
    // The length is passed, so the text may hold zero bytes.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

}  // namespace kelo
