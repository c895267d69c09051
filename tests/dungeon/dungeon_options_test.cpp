// What setOption, setTileCatalog and setAutoGenerator leave in the generator's state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "modules/dungeon/dungeon_state.h"
#include "script/lua/script_modules.h"

namespace {

using kelo::DungeonOption;

// Every test gets its own Lua state with the dungeon module loaded as the global "dungeon", but
// DungeonState::Get() is shared by the whole process and not reset here, so each test puts back
// what it changed.
class DungeonTables : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        // With its last argument 1, luaL_requiref also sets the global; the module copy it leaves
        // on the stack is popped.
        luaL_requiref(L, "dungeon", kelo::luaopen_dungeon, 1);
        lua_pop(L, 1);
    }
    void TearDown() override { lua_close(L); }
    // A failing chunk fails the test and reports the error message Lua left on top of the stack.
    void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), LUA_OK) << lua_tostring(L, -1); }
    lua_State* L = nullptr;
};

TEST_F(DungeonTables, OptionsByName) {
    auto& options = kelo::DungeonState::Get().options;
    EXPECT_EQ(options.Get(DungeonOption::CORRIDOR_MIN_LENGTH), 5);
    EXPECT_EQ(options.Get(DungeonOption::MAX_ADDROOM_TRY), 100);
    Run("dungeon.setOption{LAKE_FREQUENCES = {1, 0, 0, 0, 0}}");
    // A non-number sets 0, a float with an integral value is taken, [2] sets the second lake
    // frequency alone, and unknown or numeric keys raise no error.
    Run("dungeon.setOption{DOOR_PERCENT = 'many', CAVE_ROUND = 7.0, LAKE_FREQUENCES = {[2] = 3}, NOPE = 1, "
        "[5] = 9, CORRIDOR_MAX_LENGTH = 2^32 + 9}");
    EXPECT_EQ(options.Get(DungeonOption::DOOR_PERCENT), 0);
    EXPECT_EQ(options.Get(DungeonOption::CAVE_ROUND), 7);
    EXPECT_EQ(options.Get(DungeonOption::CORRIDOR_MAX_LENGTH), 9);  // integers wrap to 32 bits
    const int32_t want[5] = {1, 3, 0, 0, 0};
    // The first call's {1, 0, 0, 0, 0} stays except the second slot, which [2] = 3 set.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(options.lakeFrequences[i], want[i]) << i;
    Run("dungeon.init(3, 10, 10) dungeon.release()");
    EXPECT_EQ(options.Get(DungeonOption::CAVE_ROUND), 7);  // kept across init and release
    // Sets these options to the defaults the other tests expect.
    Run("dungeon.setOption{DOOR_PERCENT = 60, CAVE_ROUND = 5, CORRIDOR_MAX_LENGTH = 15}");
}

TEST_F(DungeonTables, CatalogAndAutoGenerators) {
    auto& state = kelo::DungeonState::Get();
    EXPECT_EQ(state.catalog.entries[4].flags, 0x412u);
    EXPECT_EQ(state.catalog.entries[4].mechFlags, 0x22008u);
    EXPECT_EQ(state.catalog.entries[20].drawPriority, 45);
    // An index past the catalog reads as an entry with priority 0.
    EXPECT_EQ(state.catalog.At(256).drawPriority, 0);
    // An empty table resets entry 31 to zeros, and [256] is ignored without error.
    Run("dungeon.setTileCatalog{[30] = {drawPriority = 7, flags = 0x829c1}, [31] = {}, [256] = {drawPriority = 1}}");
    EXPECT_EQ(state.catalog.entries[30].drawPriority, 7);
    EXPECT_EQ(state.catalog.entries[30].flags, 0x829c1u);
    EXPECT_EQ(state.catalog.entries[31].drawPriority, 0);

    // The unkeyed table lands at index 1; fields left out of an entry read back as -1 for
    // foundation types and 0 otherwise.
    Run("dungeon.setAutoGenerator{[0] = {tile = 4}, {minPercent = 10, tile = 16, layer = 2, flags = 0x22, "
        "requiredDungeonFoundationType = 2}, [31] = {tile = 9}, [32] = {tile = 1}}");
    const auto* e = state.autoGenerators;
    EXPECT_EQ(e[0].tile, 4);
    EXPECT_EQ(e[0].countDungeonFoundationType, -1);
    EXPECT_EQ(e[1].minPercent, 10);
    EXPECT_EQ(e[1].layer, 2);
    EXPECT_EQ(e[1].flags, 0x22);
    EXPECT_EQ(e[1].requiredDungeonFoundationType, 2);
    EXPECT_EQ(e[1].requiredLiquidFoundationType, -1);
    EXPECT_EQ(e[1].startProbability, 0);
    EXPECT_EQ(e[31].tile, 9);
    Run("dungeon.setAutoGenerator{}");  // clears every entry
    // A cleared entry holds 0 everywhere, even in the foundation types that a set entry fills with
    // -1.
    EXPECT_EQ(e[1].tile, 0);
    EXPECT_EQ(e[1].requiredDungeonFoundationType, 0);
    Run("dungeon.setTileCatalog{[30] = {}}");
}

}  // namespace
