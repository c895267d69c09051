#pragma once
// The dungeon tests share the generator's process-wide state: each starts from fresh options, catalog and
// autogenerators, and a map of its own size.
#include <gtest/gtest.h>

#include <string>

#include "modules/dungeon/dungeon_state.h"

namespace kelo_test {

class DungeonTest : public ::testing::Test {
protected:
    kelo::DungeonState& state = kelo::DungeonState::Get();

    void Fresh(int64_t seed, int32_t w, int32_t h) {
        state.options = kelo::DungeonOptions();
        state.catalog = kelo::TileCatalog();
        for (auto& e : state.autoGenerators) e = kelo::AutoGeneratorEntry{};
        state.lastError.clear();
        ASSERT_TRUE(state.Init(seed, w, h));
    }
    void Set(kelo::DungeonOption o, int32_t v) { state.options.values[static_cast<int>(o)] = v; }
};

// Rows top to bottom; '.' for 0, else the value's last digit (or a letter from a legend in the callers).
inline std::string Picture(const kelo::IntGrid& g) {
    std::string s;
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) s += g[x][y] == 0 ? '.' : char('0' + (g[x][y] % 10 + 10) % 10);
        s += '\n';
    }
    return s;
}

inline int64_t CountNonZero(const kelo::IntGrid& g) {
    int64_t n = 0;
    for (int32_t v : g.values) n += v != 0;
    return n;
}

}  // namespace kelo_test
