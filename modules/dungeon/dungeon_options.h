/*
 * Declares each scalar option once, as a name and default in an X-macro list from which the enum,
 * the name table and the defaults table are all expanded, so the three agree in order.
 * DungeonOptions holds the current values indexed by the enum, and scripts reach them by name
 * through Find. The five liquid weights sit apart in lakeFrequences because they are set as one
 * list.
 */
#pragma once
// The generator's options: 65 int32 values and the five liquid weights, set by name from scripts. They keep their
// values for the life of the process.
#include <cstdint>

namespace kelo {

// The position of an entry is its index in values: inserting one shifts every later option, and
// the count of 65 asserted in dungeon_options.cpp must change with it.
#define KELO_DUNGEON_OPTIONS(X)                                                                                        \
    X(CORRIDOR_MIN_LENGTH, 5)                                                                                          \
    X(CORRIDOR_MAX_LENGTH, 15) X(OBLIQUE_CORRIDOR_MIN_LENGTH, 50) X(OBLIQUE_CORRIDOR_MAX_LENGTH, 50) X(                \
        LAKE_MAX_WIDTH, 10) X(LAKE_MIN_WIDTH, 4) X(LAKE_MIN_COUNT, 0) X(LAKE_MAX_COUNT, 0) X(LAKE_MAX_HEIGHT, 10)      \
        X(LAKE_MIN_HEIGHT, 4) X(LAKE_MAX_TRY, 20) X(LAKE_PERCENT_SEED, 55) X(LAKE_ROUND, 5) X(CROSS_ROOM_MIN_WIDTH, 3) \
            X(CROSS_ROOM_MAX_WIDTH, 12) X(CROSS_ROOM_MIN_HEIGHT, 2) X(CROSS_ROOM_MAX_HEIGHT, 5)                        \
                X(CROSS_ROOM_MIN_WIDTH2, 4) X(CROSS_ROOM_MAX_WIDTH2, 20) X(CROSS_ROOM_MIN_HEIGHT2, 3)                  \
                    X(CROSS_ROOM_MAX_HEIGHT2, 7) X(MIN_SCALED_ROOM_DIMENSION, 2) X(ENTRANCE_ROOM_WIDTH, 8) X(          \
                        ENTRANCE_ROOM_HEIGHT, 10) X(ENTRANCE_ROOM_WIDTH2, 20) X(ENTRANCE_ROOM_HEIGHT2, 5)              \
                        X(SMALL_ROOM_MIN_WIDTH, 3) X(SMALL_ROOM_MAX_WIDTH, 6) X(SMALL_ROOM_MIN_HEIGHT, 2) X(           \
                            SMALL_ROOM_MAX_HEIGHT, 4) X(SMALL_ROOM_ORIGINX, 0) X(SMALL_ROOM_ORIGINY, 0)                \
                            X(CIRCULAR_ROOM_MIN_RADIUS, 4) X(CIRCULAR_ROOM_MAX_RADIUS, 10) X(CHUNKY_ROOM_MIN_COUNT, 2) \
                                X(CHUNKY_ROOM_MAX_COUNT, 8)                                                            \
                                    X(CHUNKY_ROOM_RADIUS, 2) X(CHUNKY_ROOM_WIDTH, 3) X(CHUNKY_ROOM_HEIGHT, 3) X(       \
                                        SYMCROSS_ROOM_MIN_WIDTH, 4) X(SYMCROSS_ROOM_MAX_WIDTH, 8)                      \
                                        X(SYMCROSS_ROOM_MIN_HEIGHT, 4) X(SYMCROSS_ROOM_MAX_HEIGHT, 5)                  \
                                            X(SYMCROSS_ROOM_MIN_WIDTH2, 3) X(SYMCROSS_ROOM_MAX_WIDTH2, 4) X(           \
                                                SYMCROSS_ROOM_MIN_HEIGHT2, 3) X(SYMCROSS_ROOM_MAX_HEIGHT2, 3)          \
                                                X(CAVE_MIN_WIDTH, 50) X(CAVE_MIN_HEIGHT, 20) X(CAVE_MAX_WIDTH, 78)     \
                                                    X(CAVE_MAX_HEIGHT, 78) X(CAVE_MIN_AREA, 0) X(CAVE_MAX_AREA, 6400)  \
                                                        X(CAVE_PERCENT_SEED, 55) X(CAVE_BIRTH, 6) X(CAVE_SURVIVAR, 4)  \
                                                            X(CAVE_ROUND, 5) X(DOOR_PERCENT, 60) X(CAVE1_MIN_WIDTH, 8) \
                                                                X(CAVE1_MAX_WIDTH, 12) X(CAVE1_MIN_HEIGHT, 8)          \
                                                                    X(CAVE1_MAX_HEIGHT, 12) X(CAVE1_MIN_AREA, 0)       \
                                                                        X(CAVE1_MAX_AREA, 6400)                        \
                                                                            X(MAX_ADDROOM_TRY, 100)

// Members number 0 to 64 in list order; Count comes after the last.
enum class DungeonOption : int {
#define KELO_OPTION_ENUM(name, value) name,
    KELO_DUNGEON_OPTIONS(KELO_OPTION_ENUM)
#undef KELO_OPTION_ENUM
        Count
};

// Sizes values and bounds Find's search.
constexpr int kDungeonOptionCount = static_cast<int>(DungeonOption::Count);
// Matched by dungeonSetOption before Find, which never returns it since no enum member has this
// name.
constexpr const char* kLakeFrequencesKey = "LAKE_FREQUENCES";

struct DungeonOptions {
    DungeonOptions();  // the defaults

    // The value last set from a script, or its default.
    int32_t Get(DungeonOption o) const { return values[static_cast<int>(o)]; }
    // The option of that key name, or -1 (LAKE_FREQUENCES is not a scalar option).
    static int Find(const char* key);
    // The macro name as text: DOOR_PERCENT gives "DOOR_PERCENT".
    static const char* NameOf(DungeonOption o);

    // Filled from the defaults by the constructor; dungeonSetOption overwrites entries by index.
    int32_t values[kDungeonOptionCount];
    // Only the first weight is nonzero by default.
    int32_t lakeFrequences[5] = {1, 0, 0, 0, 0};
};

}  // namespace kelo
