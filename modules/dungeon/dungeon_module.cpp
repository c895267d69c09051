// The Lua module `dungeon`: a procedural dungeon generator that scripts drive step by step over process-wide state.
#include "modules/dungeon/dungeon_lua.h"
#include "script/lua/script_modules.h"

namespace kelo {

// Builds the module table; the 33 entries map script names to bindings, and every binding works on
// the state returned by DungeonState::Get.
int luaopen_dungeon(lua_State* L) {
    // luaL_newlib sizes the table from this array and stops at the null entry that ends it.
    static const luaL_Reg functions[] = {
        {"init", dungeonInit},
        {"setOption", dungeonSetOption},
        {"setTile", dungeonSetTile},
        {"beginDig", dungeonBeginDig},
        {"endDig", dungeonEndDig},
        {"addPath", dungeonAddPath},
        {"smoothGrid", dungeonSmoothGrid},
        {"setGrid", dungeonSetGrid},
        {"getGrid", dungeonGetGrid},
        {"cancelDig", dungeonCancelDig},
        {"finishDig", dungeonFinishDig},
        {"distance", dungeonDistance},
        {"addFirstRoom", dungeonAddFirstRoom},
        {"addRoom", dungeonAddRoom},
        {"addLakes", dungeonAddLakes},
        {"getMap", dungeonGetMap},
        {"setAutoGenerator", dungeonSetAutoGenerator},
        {"setTileCatalog", dungeonSetTileCatalog},
        {"analyzeMap", dungeonAnalyzeMap},
        {"distanceMap", dungeonDistanceMap},
        {"release", dungeonRelease},
        {"rand", dungeonRand},
        {"srand", dungeonSrand},
        {"concatInt8", dungeonConcatInt8},
        {"splitInt8", dungeonSplitInt8},
        {"getLastError", dungeonGetLastError},
        {"createGrid", dungeonCreateGrid},
        {"releaseGrid", dungeonReleaseGrid},
        {"designRoom", dungeonDesignRoom},
        {"mergeGrid", dungeonMergeGrid},
        {"fitGrid", dungeonFitGrid},
        {"rotateGrid", dungeonRotateGrid},
        {"connectHallway", dungeonConnectHallway},
        {nullptr, nullptr},
    };
    // Raises a Lua error when the running Lua core does not match the version and number types
    // this code was built with.
    luaL_checkversion(L);
    // The new table is left on the stack as the single result; loading the module again builds a
    // new table over the same state.
    luaL_newlib(L, functions);
    return 1;
}

}  // namespace kelo
