/*
 * Expands the header's option list twice, into a name table and a defaults table that share the
 * enum's order; the constructor copies the defaults, and Find maps a script key to its index by
 * linear search.
 */
#include "modules/dungeon/dungeon_options.h"

#include <cstring>

namespace kelo {

namespace {

#define KELO_OPTION_NAME(name, value) #name,
const char* const kNames[] = {KELO_DUNGEON_OPTIONS(KELO_OPTION_NAME)};
#undef KELO_OPTION_NAME
#define KELO_OPTION_DEFAULT(name, value) value,
const int32_t kDefaults[] = {KELO_DUNGEON_OPTIONS(KELO_OPTION_DEFAULT)};
#undef KELO_OPTION_DEFAULT

static_assert(sizeof(kNames) / sizeof(kNames[0]) == 65, "65 scalar options and LAKE_FREQUENCES");

}  // namespace

DungeonOptions::DungeonOptions() { std::memcpy(values, kDefaults, sizeof(values)); }

int DungeonOptions::Find(const char* key) {
    for (int i = 0; i < kDungeonOptionCount; ++i)
        if (std::strcmp(kNames[i], key) == 0) return i;
    return -1;
}

const char* DungeonOptions::NameOf(DungeonOption o) { return kNames[static_cast<int>(o)]; }

}  // namespace kelo
