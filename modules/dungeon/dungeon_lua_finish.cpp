// dungeon.addLakes, addPath, smoothGrid, endDig, finishDig and analyzeMap: the steps that finish a dug dungeon.
#include <utility>
#include <vector>

#include "modules/dungeon/auto_generators.h"
#include "modules/dungeon/dungeon_lua.h"
#include "modules/dungeon/finish_dig.h"
#include "modules/dungeon/grid_smoothing.h"
#include "modules/dungeon/lakes.h"
#include "modules/dungeon/loop_analysis.h"
#include "modules/dungeon/loop_paths.h"

namespace kelo {

int dungeonAddLakes(lua_State* L) {
    DesignLakes(DungeonState::Get(), checkDungeonGrid(L, 1));
    return 0;
}

int dungeonAddPath(lua_State* L) {
    IntGrid& dig = checkDungeonGrid(L, 1);
    AddLoopPaths(DungeonState::Get(), dig, luaL_optinteger(L, 2, 0));
    return 0;
}

int dungeonSmoothGrid(lua_State* L) {
    IntGrid& dig = checkDungeonGrid(L, 1);
    // Defaults: 5 neighbours and the value 1000.
    const lua_Integer minNeighbours = luaL_optinteger(L, 2, 5), value = luaL_optinteger(L, 3, 1000);
    SmoothGrid(dig, minNeighbours, static_cast<int32_t>(value));
    return 0;
}

// The dig grid is released after finishing, so its handle is dead from here on and any later use
// raises a Lua error.
int dungeonEndDig(lua_State* L) {
    IntGrid& dig = checkDungeonGrid(L, 1);
    DungeonState& state = DungeonState::Get();
    FinishDig(state, dig);
    state.ReleaseGrid(&dig);
    return 0;
}

// Takes no grid: the autogenerators work on the shared state.
int dungeonFinishDig(lua_State*) {
    RunAutoGenerators(DungeonState::Get());
    return 0;
}

// Returns the kinds table keyed x + width * y, and with a nonzero argument also a table of reached
// chokepoint distances.
int dungeonAnalyzeMap(lua_State* L) {
    const bool withDistances = luaL_optinteger(L, 1, 0) != 0;
    DungeonState& state = DungeonState::Get();
    AnalyzeLoops(state, withDistances);
    // Everything is read before Lua allocates: a collection step may run a finaliser that calls dungeon.release().
    std::vector<std::pair<lua_Integer, lua_Integer>> kinds, distances;
    for (int32_t x = 0; state.HasMap() && x < state.width; ++x) {
        for (int32_t y = 0; y < state.height; ++y) {
            // Bits 22 and 23 of the cell flags: flags with only bit 23 set give kind 2, and kind 0
            // cells are left out.
            const lua_Integer kind = (state.Cell(x, y).flags >> 22) & 3;
            if (kind != 0) kinds.emplace_back(x + static_cast<lua_Integer>(state.width) * y, kind);
        }
    }
    // Without a map or a chokepoint grid, the second table comes back empty.
    const IntGrid* grid = withDistances && state.HasMap() ? state.chokepoints.get() : nullptr;
    for (int32_t x = 0; grid && x < grid->width; ++x) {
        for (int32_t y = 0; y < grid->height; ++y) {
            // Same cutoff as pushDistanceTable: 29,999 and below count as reached.
            if ((*grid)[x][y] > kUnreached - 1) continue;
            distances.emplace_back(x + static_cast<lua_Integer>(grid->width) * y, (*grid)[x][y]);
        }
    }
    for (const auto* list : {&kinds, &distances}) {
        lua_newtable(L);
        for (const auto& [key, value] : *list) {
            lua_pushinteger(L, value);
            lua_rawseti(L, -2, key);
        }
        // Without distances, only the first table is built and returned.
        if (!withDistances) return 1;
    }
    return 2;
}

}  // namespace kelo
