// The `dungeon` module driven from Lua with fuzzed calls: option, catalog, autogenerator and room tables and the
// integer arguments of every function come from the input. Byte 0 and 1 size the map (1..48 cells a side); then
// each call takes one byte for the function and as many as its arguments need. Values that set loop counts
// (tries, rounds, lake counts) stay small so that a run ends in milliseconds; sizes, lengths, radii and
// coordinates reach the int32 extremes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/lua/script_state.h"
#include "tests/fuzz/fuzz_context.h"

namespace {

// Reads the fuzz input front to back; Byte returns 0 once the data runs out, so the argument
// builders never fail and only Empty ends the call loop.
struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    bool Empty() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Mostly small values, some extremes.
    int64_t Value() {
        // The top three bits pick a band and the low five bits, or a second byte, pick the value.
        // For example, 0x25 is band 1 giving 5 * 4 = 20, and 0xA5 is band 5 with low bits 5 and
        // odd, giving 2^5 - 1 = 31. The bands span -4..27, 0..124, -64..191, multiples of 1000
        // within ±128000, both int32 extremes, and powers of two up to 2^31 and their negatives.
        const uint8_t b = Byte();
        switch (b >> 5) {
            case 0:
                return int64_t(b & 31) - 4;
            case 1:
                return int64_t(b & 31) * 4;
            case 2:
                return int64_t(Byte()) - 64;
            case 3:
                return int64_t(int8_t(Byte())) * 1000;
            case 4:
                return b & 1 ? INT32_MAX : INT32_MIN;
            case 5:
                return (int64_t(1) << (b & 31)) - (b & 1);
            case 6:
                return -(int64_t(1) << (b & 31));
            default:
                return int64_t(b & 31);
        }
    }
    // Range -2..21, for counts and type numbers that should stay small.
    int64_t Small() { return int64_t(Byte() % 24) - 2; }
};

const char* const kOptions[] = {
    "CORRIDOR_MIN_LENGTH",
    "CORRIDOR_MAX_LENGTH",
    "OBLIQUE_CORRIDOR_MIN_LENGTH",
    "OBLIQUE_CORRIDOR_MAX_LENGTH",
    "LAKE_MAX_WIDTH",
    "LAKE_MIN_WIDTH",
    "LAKE_MAX_HEIGHT",
    "LAKE_MIN_HEIGHT",
    "LAKE_PERCENT_SEED",
    "CROSS_ROOM_MIN_WIDTH",
    "CROSS_ROOM_MAX_WIDTH",
    "CROSS_ROOM_MIN_HEIGHT",
    "CROSS_ROOM_MAX_HEIGHT",
    "CROSS_ROOM_MIN_WIDTH2",
    "CROSS_ROOM_MAX_WIDTH2",
    "CROSS_ROOM_MIN_HEIGHT2",
    "CROSS_ROOM_MAX_HEIGHT2",
    "ENTRANCE_ROOM_WIDTH",
    "ENTRANCE_ROOM_HEIGHT",
    "ENTRANCE_ROOM_WIDTH2",
    "ENTRANCE_ROOM_HEIGHT2",
    "SMALL_ROOM_MIN_WIDTH",
    "SMALL_ROOM_MAX_WIDTH",
    "SMALL_ROOM_MIN_HEIGHT",
    "SMALL_ROOM_MAX_HEIGHT",
    "SMALL_ROOM_ORIGINX",
    "SMALL_ROOM_ORIGINY",
    "CIRCULAR_ROOM_MIN_RADIUS",
    "CIRCULAR_ROOM_MAX_RADIUS",
    "CHUNKY_ROOM_RADIUS",
    "CHUNKY_ROOM_WIDTH",
    "CHUNKY_ROOM_HEIGHT",
    "SYMCROSS_ROOM_MIN_WIDTH",
    "SYMCROSS_ROOM_MAX_WIDTH",
    "SYMCROSS_ROOM_MIN_HEIGHT",
    "SYMCROSS_ROOM_MAX_HEIGHT",
    "SYMCROSS_ROOM_MIN_WIDTH2",
    "SYMCROSS_ROOM_MAX_WIDTH2",
    "SYMCROSS_ROOM_MIN_HEIGHT2",
    "SYMCROSS_ROOM_MAX_HEIGHT2",
    "CAVE_MIN_WIDTH",
    "CAVE_MIN_HEIGHT",
    "CAVE_MAX_WIDTH",
    "CAVE_MAX_HEIGHT",
    "CAVE_MIN_AREA",
    "CAVE_MAX_AREA",
    "CAVE_PERCENT_SEED",
    "CAVE_BIRTH",
    "CAVE_SURVIVAR",
    "DOOR_PERCENT",
    "CAVE1_MIN_WIDTH",
    "CAVE1_MAX_WIDTH",
    "CAVE1_MIN_HEIGHT",
    "CAVE1_MAX_HEIGHT",
    "CAVE1_MIN_AREA",
    "CAVE1_MAX_AREA",
};
// Options that count loop rounds: small values only.
const char* const kCountOptions[] = {
    "LAKE_MIN_COUNT", "LAKE_MAX_COUNT",  "LAKE_MAX_TRY",          "LAKE_ROUND",
    "CAVE_ROUND",     "MAX_ADDROOM_TRY", "CHUNKY_ROOM_MIN_COUNT", "CHUNKY_ROOM_MAX_COUNT"};
const char* const kRoomKeys[] = {"roomType", "corridorChance", "obliqueHallway", "outCorridor", "minDistance", "fromX",
                                 "fromY",    "fromX2",         "fromY2",         "fillDig",     "needDig"};
const char* const kGeneratorKeys[] = {"requiredDungeonFoundationType",
                                      "requiredLiquidFoundationType",
                                      "countDungeonFoundationType",
                                      "countLiquidFoundationType",
                                      "minPercent",
                                      "layer",
                                      "tile",
                                      "startProbability",
                                      "probabilityDecrement",
                                      "flags"};
// Element count of a fixed array, used to wrap a byte into an index for each name table.
template <class T, size_t N>
constexpr size_t Count(T (&)[N]) {
    return N;
}

lua_State* State() {
    // Built once per process: the fuzz context is installed first, then the dungeon module is
    // loaded from package.preload and stored as the global dungeon. Any failure aborts, since no
    // run could go on without it.
    static lua_State* L = [] {
        kelo_fuzz::Context();
        lua_State* state = kelo::CreateScriptState();
        if (!state) std::abort();
        lua_getglobal(state, "package");
        lua_getfield(state, -1, "preload");
        lua_getfield(state, -1, "dungeon");
        if (lua_pcall(state, 0, 1, 0) != LUA_OK) std::abort();
        lua_setglobal(state, "dungeon");
        // Drops the package and preload tables that were left under the loaded module.
        lua_pop(state, 2);
        // newGrid(i, maker) releases whatever slot i holds, under pcall so a non-grid value cannot
        // stop it, then stores a fresh grid from dungeon[maker].
        if (luaL_dostring(state,
                          "function newGrid(i, maker) if grids[i] then pcall(dungeon.releaseGrid, grids[i]) end "
                          "grids[i] = dungeon[maker]() end") != LUA_OK)
            std::abort();
        return state;
    }();
    return L;
}

void PushRoom(lua_State* L, Input& in) {
    // One room in eight is an integer rather than a table.
    if (in.Byte() % 8 == 0) {
        lua_pushinteger(L, in.Value());  // not a table: all defaults
        return;
    }
    lua_newtable(L);
    // Zero to four keys, picked with repeats allowed so a later key overwrites an earlier one;
    // roomType gets Small values and the rest the full Value range.
    for (int n = in.Byte() % 5; n > 0; --n) {
        const char* key = kRoomKeys[in.Byte() % Count(kRoomKeys)];
        lua_pushinteger(L, std::string(key) == "roomType" ? in.Small() : in.Value());
        lua_setfield(L, -2, key);
    }
}

// Grids live in the global table `grids` [1..4]; a call names one of them, or a value that is not a grid.
void PushGrid(lua_State* L, Input& in) {
    const uint8_t b = in.Byte();
    // Bytes 15, 31, up to 255 push themselves as an integer, about one call in sixteen, so
    // functions also see an argument that is not a grid.
    if (b % 16 == 15) {
        lua_pushinteger(L, b);
        return;
    }
    lua_getglobal(L, "grids");
    // Slot 1 + b % 4, which is nil until a grid is stored there.
    lua_rawgeti(L, -1, 1 + b % 4);
    // Removing the grids table leaves just the one argument on the stack.
    lua_remove(L, -2);
}

// A new grid in a slot; the grid it replaces is released first, so the live grids stay few over millions of runs.
void NewGrid(lua_State* L, Input& in, const char* maker) {
    lua_getglobal(L, "newGrid");
    // Slot 1..4 from one byte, with the maker name passed through to the Lua helper.
    lua_pushinteger(L, 1 + in.Byte() % 4);
    lua_pushstring(L, maker);
    lua_pcall(L, 2, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes are needed for the map width and height.
    if (size < 2) return 0;
    kelo_fuzz::Context();
    lua_State* L = State();
    Input in{data, size};
    // Every run starts from the default options and tables, whatever the last one left.
    luaL_dostring(L,
                  "grids = {} dungeon.setOption{CORRIDOR_MIN_LENGTH=5, CORRIDOR_MAX_LENGTH=15,"
                  "OBLIQUE_CORRIDOR_MIN_LENGTH=50, OBLIQUE_CORRIDOR_MAX_LENGTH=50, LAKE_MAX_WIDTH=10,"
                  "LAKE_MIN_WIDTH=4, LAKE_MIN_COUNT=0, LAKE_MAX_COUNT=0, LAKE_MAX_HEIGHT=10, LAKE_MIN_HEIGHT=4,"
                  "LAKE_MAX_TRY=20, LAKE_PERCENT_SEED=55, LAKE_ROUND=5, MAX_ADDROOM_TRY=8, CAVE_ROUND=5,"
                  "CHUNKY_ROOM_MIN_COUNT=2, CHUNKY_ROOM_MAX_COUNT=8, LAKE_FREQUENCES={1,0,0,0,0}}"
                  "dungeon.setAutoGenerator{} dungeon.setTileCatalog{}");
    // Byte 0 sets the width and byte 1 the height, each 1..48; for example, 0x31 gives 1 + 49 % 48
    // = 2.
    const int w = 1 + in.Byte() % 48, h = 1 + in.Byte() % 48;
    lua_getglobal(L, "dungeon");
    lua_getfield(L, -1, "init");
    // init takes 1 plus the next byte, 1..256, then the map size; a failure aborts because every
    // later call depends on it.
    lua_pushinteger(L, 1 + in.Byte());
    lua_pushinteger(L, w);
    lua_pushinteger(L, h);
    if (lua_pcall(L, 3, 0, 0) != LUA_OK) std::abort();
    // Pops the dungeon table, leaving the stack as it was.
    lua_pop(L, 1);
    // Two starting grids in slots picked by the input; both may land in the same slot, in which
    // case the second releases the first.
    for (int g = 0; g < 2; ++g) NewGrid(L, in, "beginDig");

    // 29 names; setOption and addRoom appear twice, so each is picked twice as often as the
    // others.
    static const char* const kCalls[] = {
        "setOption",    "setOption",      "setTileCatalog", "setAutoGenerator", "setTile",
        "beginDig",     "createGrid",     "endDig",         "addPath",          "smoothGrid",
        "setGrid",      "getGrid",        "cancelDig",      "finishDig",        "distance",
        "addFirstRoom", "addRoom",        "addRoom",        "addLakes",         "getMap",
        "analyzeMap",   "distanceMap",    "designRoom",     "mergeGrid",        "fitGrid",
        "rotateGrid",   "connectHallway", "rand",           "getLastError",
    };
    // At most 24 calls per run, fewer if the input ends first.
    for (int calls = 0; calls < 24 && !in.Empty(); ++calls) {
        const std::string name = kCalls[in.Byte() % Count(kCalls)];
        // These two go through newGrid, so the new grid is kept in a slot and released later.
        if (name == "beginDig" || name == "createGrid") {
            NewGrid(L, in, name.c_str());
            continue;
        }
        // Stack height before the call, restored afterwards whatever the call returned or raised.
        const int top = lua_gettop(L);
        lua_getglobal(L, "dungeon");
        lua_getfield(L, -1, name.c_str());
        // Only the function stays; the dungeon table under it is removed so that args counts
        // exactly what is pushed after it.
        lua_remove(L, -2);
        int args = 0;
        if (name == "setOption") {
            lua_newtable(L);
            // Zero to five entries: one pick in eight sets a loop-count option to a small value,
            // one in eight a five-integer LAKE_FREQUENCES array, and the rest a size option from
            // the full range.
            for (int n = in.Byte() % 6; n > 0; --n) {
                const uint8_t pick = in.Byte();
                if (pick % 8 == 0) {
                    lua_pushinteger(L, in.Small());
                    lua_setfield(L, -2, kCountOptions[in.Byte() % Count(kCountOptions)]);
                } else if (pick % 8 == 1) {
                    lua_newtable(L);
                    for (int i = 1; i <= 5; ++i) {
                        lua_pushinteger(L, in.Value());
                        lua_rawseti(L, -2, i);
                    }
                    lua_setfield(L, -2, "LAKE_FREQUENCES");
                } else {
                    lua_pushinteger(L, in.Value());
                    lua_setfield(L, -2, kOptions[in.Byte() % Count(kOptions)]);
                }
            }
            args = 1;
        } else if (name == "setTileCatalog") {
            lua_newtable(L);
            // Zero to three catalog entries, each keyed by an arbitrary integer and holding
            // drawPriority, flags and mechFlags.
            for (int n = in.Byte() % 4; n > 0; --n) {
                lua_pushinteger(L, in.Value());
                lua_newtable(L);
                lua_pushinteger(L, in.Value());
                lua_setfield(L, -2, "drawPriority");
                lua_pushinteger(L, in.Value());
                lua_setfield(L, -2, "flags");
                lua_pushinteger(L, in.Value());
                lua_setfield(L, -2, "mechFlags");
                lua_settable(L, -3);
            }
            args = 1;
        } else if (name == "setAutoGenerator") {
            lua_newtable(L);
            for (int n = in.Byte() % 3; n > 0; --n) {
                // Generator keys 0..23 from Small() + 2, each with zero to seven fields picked
                // from kGeneratorKeys.
                lua_pushinteger(L, in.Small() + 2);
                lua_newtable(L);
                for (int k = in.Byte() % 8; k > 0; --k) {
                    lua_pushinteger(L, in.Value());
                    lua_setfield(L, -2, kGeneratorKeys[in.Byte() % Count(kGeneratorKeys)]);
                }
                lua_settable(L, -3);
            }
            args = 1;
        } else if (name == "addFirstRoom") {
            PushGrid(L, in);
            PushRoom(L, in);
            args = 2;
        } else if (name == "addRoom") {
            PushGrid(L, in);
            lua_pushinteger(L, in.Small());
            lua_pushinteger(L, in.Small());
            PushRoom(L, in);
            args = 4;
            // One addRoom in four passes a fifth argument, another grid.
            if (in.Byte() % 4 == 0) {
                PushGrid(L, in);
                args = 5;
            }
        } else if (name == "designRoom") {
            PushGrid(L, in);
            lua_pushinteger(L, in.Small());
            args = 2;
        } else if (name == "mergeGrid" || name == "fitGrid") {
            PushGrid(L, in);
            PushGrid(L, in);
            // The empty string is one of the modes, along with the named ones.
            static const char* const kMerge[] = {"", "top", "bottom", "left", "right", "sub", "xor"};
            lua_pushstring(L, kMerge[in.Byte() % 7]);
            args = 3;
        } else if (name == "rotateGrid") {
            PushGrid(L, in);
            // Angle as a fraction: a Value of 20 becomes 0.3125.
            lua_pushnumber(L, double(in.Value()) / 64.0);
            args = 2;
        } else if (name == "finishDig" || name == "getMap" || name == "getLastError") {
            args = 0;
        } else if (name == "analyzeMap") {
            lua_pushinteger(L, in.Byte() % 2);
            args = 1;
        } else if (name == "rand") {
            lua_pushinteger(L, in.Value());
            lua_pushinteger(L, in.Value());
            args = 2;
        } else if (name == "setTile" || name == "distanceMap") {
            // Four small integers, for both setTile and distanceMap.
            for (int i = 0; i < 4; ++i) lua_pushinteger(L, in.Small());
            args = 4;
        } else {
            // Grid functions: the grid, then integers (cells, values, limits).
            PushGrid(L, in);
            // The remaining names take a grid and then integers: three each for endDig, addPath,
            // smoothGrid, setGrid, getGrid, cancelDig, distance and addLakes, and five for
            // connectHallway. A coin-flip byte makes each integer small or full-range.
            const int n = name == "connectHallway" ? 5 : 3;
            for (int i = 0; i < n; ++i) lua_pushinteger(L, in.Byte() % 2 ? in.Small() : in.Value());
            args = 1 + n;
        }
        lua_pcall(L, args, LUA_MULTRET, 0);  // errors (bad handles, checktable) are expected
        // Drops any results or error message, so each call starts from the same stack height.
        lua_settop(L, top);
    }
    // Release every grid the run made.
    luaL_dostring(L, "for _, g in pairs(grids) do pcall(dungeon.releaseGrid, g) end grids = nil");
    // Clears anything the cleanup script left on the stack.
    lua_settop(L, 0);
    static unsigned runs = 0;
    // A full collection every 256 runs keeps garbage from the per-run tables and strings from
    // piling up across millions of runs.
    if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT);
    return 0;
}
