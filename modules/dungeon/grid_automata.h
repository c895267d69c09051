#pragma once
// Cellular-automaton operations on int grids and the blob generator the cave rooms and lakes grow from.
#include <cstdint>
#include <vector>

#include "modules/dungeon/int_grid.h"

namespace kelo {

class RandomStream;

// One round on a copy: an empty cell with at least `birth` non-zero neighbours (of the eight inside the grid) becomes
// 1, a non-zero cell with fewer than `survival` becomes 0; all other cells keep their values.
void AutomataStep(IntGrid& grid, int32_t birth, int32_t survival);
// The same round over columns 0..width - 1 and rows 0..height - 1 only (cells beyond count as empty and stay as
// they are). True when a cell changed.
bool AutomataStepWithin(IntGrid& grid, int32_t birth, int32_t survival, int32_t width, int32_t height);
// Up to `rounds` steps of AutomataStepWithin on a grid whose window holds only 0 and 1, stopping after a step that
// changes nothing; the window's cells end as 0 or 1, as the steps one by one would leave them.
void AutomataRoundsWithin(IntGrid& grid, int32_t birth, int32_t survival, int32_t width, int32_t height,
                          int64_t rounds);

struct GridRegion {
    int64_t count = 0;  // cells labelled, the start included
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};
// 4-way flood fill from (x, y) over cells holding exactly 1; `stack` is working storage. A start outside the grid or
// a label of 1 (which would refill its own cells forever) labels nothing.
GridRegion LabelGridRegion(IntGrid& grid, int32_t x, int32_t y, int32_t label, std::vector<int32_t>& stack);

struct BlobParams {
    int32_t rounds = 0, minWidth = 0, minHeight = 0, seedWidth = 0, seedHeight = 0, percentSeed = 0;
    int32_t minArea = 0, maxArea = 0, birth = 0, survival = 0;
};
struct BlobBox {
    bool found = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// Grows random seeds into the largest 4-connected blob that meets the limits: on success the grid holds 1 on the blob
// and 0 elsewhere. Limits that no blob can meet, or kMaxBlobTries rejected blobs, give up with found = false (and
// the grid cleared) instead of retrying forever.
constexpr int kMaxBlobTries = 200;
// Rounds beyond this many are not run (a script's option could ask for billions).
constexpr int64_t kMaxBlobRounds = 4096;
BlobBox GrowGridBlob(IntGrid& grid, const BlobParams& params, RandomStream& random);

}  // namespace kelo
