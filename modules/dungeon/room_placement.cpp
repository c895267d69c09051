/*
 * Places rooms into a dig grid in which values above 0 are dug, 1000 is floor and 2000 a door.
 * AddFirstRoom designs straight into the grid and finds floor near the centre. AttachRooms runs
 * two loops in turn. The first sets rooms beside existing floor and keeps one only when a distance
 * scan from its moved centre still reaches every dug cell, restoring the grid otherwise. The
 * second stamps rooms onto door candidates with no reach check. Every try shuffles the cells and
 * designs a room from the shared stream, so the draw order fixes what a seed yields.
 */
#include "modules/dungeon/room_placement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/map_readers.h"
#include "modules/dungeon/random_stream.h"
#include "modules/dungeon/room_designers.h"
#include "modules/dungeon/room_fit.h"
#include "modules/dungeon/room_hallway.h"
#include "modules/dungeon/room_stamp.h"

namespace kelo {

namespace {

constexpr int32_t kFloor = 1000;
constexpr int32_t kDoor = 2000;

int64_t Chebyshev(int64_t x, int64_t y, int64_t x2, int64_t y2) {
    return std::max(std::llabs(x - x2), std::llabs(y - y2));
}

bool FarEnough(const RoomSpec& spec, int64_t x, int64_t y) {
    // A minDistance below 1 turns the test off. With minDistance 3 and a point at (5, 5), (7, 8)
    // passes at distance 3 and (7, 7) fails at 2.
    if (spec.minDistance < 1) return true;
    return Chebyshev(x, y, spec.fromX, spec.fromY) >= spec.minDistance &&
           Chebyshev(x, y, spec.fromX2, spec.fromY2) >= spec.minDistance;
}

// The middle cell, or the lower of two middle cells on an even side: width 9 and width 10 both
// give column 4.
GridCell Centre(const IntGrid& g) { return {(g.width + 1) / 2 - 1, (g.height + 1) / 2 - 1}; }

// The room of one try: the chances are drawn first, in this order, then the design, its sites and its hallway.
struct RoomTry {
    DoorSites sites;
    int32_t directions[4];
    int32_t directionCount = 0;
};

RoomTry DesignTry(DungeonState& state, IntGrid& room, const IntGrid* source, const RoomSpec& spec) {
    RoomTry t;
    // Both chances are drawn on every try, hallway or not, so the draws stay in step. A source is
    // copied and designed with type -1, which draws no shape but still finds sites and may grow a
    // hallway.
    const bool withHallway = state.random.Chance(spec.corridorChance);
    const bool oblique = state.random.Chance(spec.obliqueHallway);
    if (source)
        CopyIntGrid(room, *source);
    else
        FillIntGrid(room, 0);
    DesignRoom(state, room, withHallway, oblique, &t.sites, source ? -1 : spec.roomType);
    // Ascending directions with a site; with none the try places nothing and counts as a failure.
    for (int32_t d = 0; d < 4; ++d)
        if (t.sites.Has(d)) t.directions[t.directionCount++] = d;
    return t;
}

RoomRecord RecordOf(const IntGrid& dig, const DoorSites& sites, int64_t dx, int64_t dy, GridCell door) {
    RoomRecord r;
    const GridCell c = Centre(dig);
    r.x = static_cast<int32_t>(c.x + dx);
    r.y = static_cast<int32_t>(c.y + dy);
    r.doorX = door.x;
    r.doorY = door.y;
    for (int32_t d = 0; d < 4; ++d) {
        // first holds the sites from before any hallway; an unfound one stays -1 in the record.
        if (sites.first[d].x == -1) continue;
        r.doorSites[2 * d] = static_cast<int32_t>(sites.first[d].x + dx);
        r.doorSites[2 * d + 1] = static_cast<int32_t>(sites.first[d].y + dy);
    }
    return r;
}

// With a hallway and the out-corridor chance, the door moves from the room's edge to the hallway's far end.
GridCell MoveDoorOut(IntGrid& dig, const DoorSites& sites, int64_t dx, int64_t dy, GridCell door) {
    // The old door cell becomes floor, and sites.origin moved by the offset, the hallway's first
    // cell, becomes the door.
    dig[door.x][door.y] = kFloor;
    const GridCell out{static_cast<int32_t>(sites.origin.x + dx), static_cast<int32_t>(sites.origin.y + dy)};
    dig[out.x][out.y] = kDoor;
    return out;
}

// The room's floor and its ring written into the dig grid at an offset RoomFits accepted; dug cells keep their
// values, so a ring never cuts existing floor. The door cell becomes 2000.
void WriteRoom(IntGrid& dig, const IntGrid& room, int64_t dx, int64_t dy, GridCell door, int32_t fill) {
    for (int32_t rx = 0; rx < room.width; ++rx) {
        for (int32_t ry = 0; ry < room.height; ++ry) {
            if (room[rx][ry] == 0) continue;
            for (int32_t a = -1; a <= 1; ++a) {
                for (int32_t b = -1; b <= 1; ++b) {
                    // No bounds check: an offset Fits accepted keeps every ring cell inside the
                    // dig grid.
                    int32_t& cell = dig[static_cast<int32_t>(rx + a + dx)][ry + b + dy];
                    const bool roomThere = room.Inside(rx + a, ry + b) && room[rx + a][ry + b] != 0;
                    if (cell < 1) cell = roomThere ? kFloor : fill;
                }
            }
        }
    }
    dig[door.x][door.y] = kDoor;
}

// Up to two dug cells on the grid's border. The distance scan never enters the border, so while one of them is
// not the scan's own source every reachability check fails, whatever the room.
int32_t BorderDug(const IntGrid& dig, GridCell found[2]) {
    int32_t n = 0;
    auto visit = [&](int32_t x, int32_t y) {
        if (n < 2 && dig[x][y] > 0) found[n++] = {x, y};
    };
    for (int32_t x = 0; x < dig.width && n < 2; ++x) {
        visit(x, 0);
        if (dig.height > 1) visit(x, dig.height - 1);
    }
    for (int32_t y = 1; y + 1 < dig.height && n < 2; ++y) {
        visit(0, y);
        if (dig.width > 1) visit(dig.width - 1, y);
    }
    return n;
}

void AttachRoomsReachable(DungeonState& state, IntGrid& dig, const IntGrid* source, const RoomSpec& spec, int64_t count,
                          std::vector<RoomRecord>& rooms) {
    const int32_t w = dig.width, h = dig.height;
    IntGrid room(w, h), saved(w, h), cost(w, h), distance(w, h);
    std::vector<int32_t> order(dig.values.size());
    const int64_t maxTries = state.options.Get(DungeonOption::MAX_ADDROOM_TRY);
    const GridCell centre = Centre(dig);

    // A check known to fail is not scanned; only the last failure's text can outlive the call, so that one
    // placement is redone and scanned at the end.
    struct Pending {
        bool set = false;
        std::unique_ptr<IntGrid> room;
        int64_t dx = 0, dy = 0;
        GridCell door;
    } pending;
    // Rebuilds costs from the current dig and scans from the source; SetReachError leaves error
    // text on failure and clears it on success.
    auto checkReach = [&](int64_t sx, int64_t sy) {
        DigCostGrid(dig, cost);
        ScanFrom(state, cost, sx, sy, distance);
        return SetReachError(state, sx, sy, dig, distance);
    };

    // The dig grid changes only when a room is placed, which ends the try: what is counted on it serves every try
    // until then.
    const int32_t fitHi = spec.needDig != 0 ? 1 : kFloor;
    DisallowedCells disallowed;
    bool digChanged = true;
    int64_t placed = 0;
    // failures resets after each placed room, so maxTries bounds failed tries in a row, not in
    // total.
    for (int64_t failures = 0; placed < count && failures < maxTries;) {
        FillSequence(order.data(), order.size());
        state.random.Shuffle(order.data(), order.size());
        RoomTry t = DesignTry(state, room, source, spec);
        if (digChanged) disallowed.Count(dig, -2000, fitHi, spec.needDig);
        digChanged = false;
        const RoomFitTest fits(dig, disallowed, room, -2000, fitHi, spec.needDig);
        GridCell border[2];
        const int32_t borderDug = BorderDug(dig, border);
        bool roomKept = false;
        bool done = false;
        for (size_t k = 0; k < order.size() && t.directionCount > 0 && !done; ++k) {
            // Cell indices run column by column: index = x * h + y.
            const int32_t x = order[k] / h, y = order[k] % h;
            // Without needDig the anchor must be existing floor, 1 or 1000.
            if (spec.needDig == 0 && dig[x][y] != 1 && dig[x][y] != kFloor) continue;
            if (!FarEnough(spec, x, y)) continue;
            int32_t d = -1;
            if (spec.needDig == 0) {
                // One draw for each anchor considered.
                d = t.directions[state.random.Range(0, t.directionCount - 1)];
            } else {
                // The first direction whose cell one step back from the anchor holds needDig is
                // taken; that cell becomes the door.
                for (int32_t i = 0; i < t.directionCount && d < 0; ++i) {
                    const int32_t c = t.directions[i];
                    const int64_t bx = x - kDirX[c], by = y - kDirY[c];
                    if (dig.Inside(bx, by) && dig[static_cast<int32_t>(bx)][by] == spec.needDig) d = c;
                }
                if (d < 0) continue;
            }
            const GridCell door{x - kDirX[d], y - kDirY[d]};
            // The offset puts the room's site d on the door: door (10, 6) and site (4, 5) give (6,
            // 1).
            const int64_t dx = int64_t(door.x) - t.sites.site[d].x, dy = int64_t(door.y) - t.sites.site[d].y;
            if (!fits.Fits(dx, dy)) continue;

            const int64_t sx = centre.x + dx, sy = centre.y + dy;
            const bool isSource = borderDug == 1 && border[0].x == sx && border[0].y == sy;
            if (borderDug > 0 && !isSource) {
                // The room is copied at most once per try, however many anchors are remembered.
                if (!roomKept) {
                    if (!pending.room) pending.room = std::make_unique<IntGrid>(w, h);
                    CopyIntGrid(*pending.room, room);
                    roomKept = true;
                }
                pending.set = true;
                pending.dx = dx;
                pending.dy = dy;
                pending.door = door;
                continue;
            }
            // A real scan sets or clears the error text itself, so an earlier remembered failure
            // need not be replayed.
            pending.set = false;
            CopyIntGrid(saved, dig);
            WriteRoom(dig, room, dx, dy, door, spec.fillDig);
            // A room that leaves any dug cell unreached is undone from the saved copy, and the
            // next anchor is tried.
            if (!checkReach(sx, sy)) {
                CopyIntGrid(dig, saved);
                continue;
            }
            GridCell doorCell = door;
            // The out-corridor chance is drawn only for a room with a hallway.
            if (t.sites.HasHallway() && state.random.Chance(spec.outCorridor))
                doorCell = MoveDoorOut(dig, t.sites, dx, dy, door);
            rooms.push_back(RecordOf(dig, t.sites, dx, dy, doorCell));
            done = true;
            digChanged = true;
        }
        if (done) {
            ++placed;
            failures = 0;
        } else {
            ++failures;
        }
    }
    // Replays the last remembered placement only so that its error text is written, then restores
    // the grid.
    if (pending.set) {
        CopyIntGrid(saved, dig);
        WriteRoom(dig, *pending.room, pending.dx, pending.dy, pending.door, spec.fillDig);
        checkReach(centre.x + pending.dx, centre.y + pending.dy);
        CopyIntGrid(dig, saved);
    }
}

void AttachRoomsAtDoors(DungeonState& state, IntGrid& dig, const IntGrid* source, const RoomSpec& spec, int64_t count,
                        std::vector<RoomRecord>& rooms) {
    const int32_t w = dig.width, h = dig.height;
    IntGrid room(w, h);
    std::vector<int32_t> order(dig.values.size());
    const int64_t maxTries = state.options.Get(DungeonOption::MAX_ADDROOM_TRY);
    // As above, the dig grid changes only when a room is placed: its door sites and counts serve every try until
    // then.
    DisallowedCells disallowed;
    std::vector<int8_t> siteDirection(dig.values.size());
    bool digChanged = true;
    int64_t placed = 0;
    for (int64_t failures = 0; placed < count && failures < maxTries;) {
        FillSequence(order.data(), order.size());
        state.random.Shuffle(order.data(), order.size());
        RoomTry t = DesignTry(state, room, source, spec);
        if (digChanged) {
            // Here hi is 0, so any dug cell under a block stops the offset unless it equals
            // needDig.
            disallowed.Count(dig, -2000, 0, spec.needDig);
            for (int32_t x = 0; x < w; ++x)
                for (int32_t y = 0; y < h; ++y)
                    siteDirection[static_cast<size_t>(x) * h + y] = static_cast<int8_t>(DoorSiteDirection(dig, x, y));
            digChanged = false;
        }
        const RoomFitTest fits(dig, disallowed, room, -2000, 0, spec.needDig);
        bool done = false;
        for (size_t k = 0; k < order.size() && t.directionCount > 0 && !done; ++k) {
            const int32_t x = order[k] / h, y = order[k] % h;
            const int32_t o = siteDirection[static_cast<size_t>(order[k])];
            if (o < 0) continue;
            const int32_t opposite = OppositeDirection(o);
            // The room's site facing the opposite way goes onto the candidate.
            if (!t.sites.Has(opposite)) continue;
            if (spec.needDig != 0 && dig[x][y] != spec.needDig) continue;
            const int64_t dx = int64_t(x) - t.sites.site[opposite].x, dy = int64_t(y) - t.sites.site[opposite].y;
            if (!fits.Fits(dx, dy) || !FarEnough(spec, x, y)) continue;

            dig[x][y] = 0;
            // Unlike the first loop, this chance is drawn for every placed room, and it also
            // changes how StampRoom fills cells beside a hallway.
            const bool outCorridor = state.random.Chance(spec.outCorridor);
            StampRoom(dig, room, dx, dy, spec.fillDig, outCorridor);
            dig[x][y] = kDoor;
            GridCell door{x, y};
            if (outCorridor && t.sites.HasHallway()) door = MoveDoorOut(dig, t.sites, dx, dy, door);
            rooms.push_back(RecordOf(dig, t.sites, dx, dy, door));
            done = true;
            digChanged = true;
        }
        if (done) {
            ++placed;
            failures = 0;
        } else {
            ++failures;
        }
    }
}

}  // namespace

void DesignRoom(DungeonState& state, IntGrid& grid, bool withHallway, bool oblique, DoorSites* sites,
                int32_t roomType) {
    DesignRoomShape(grid, roomType, state.options, state.random);
    if (!sites) return;
    FindDoorSites(grid, *sites, state.random);
    sites->origin = GridCell{};
    // first keeps the sites as found, since a hallway clears and replaces site.
    std::copy(sites->site, sites->site + 4, sites->first);
    if (withHallway) AttachHallway(grid, *sites, oblique, state.options, state.random);
}

GridCell AddFirstRoom(DungeonState& state, IntGrid& dig, const RoomSpec& spec) {
    if (state.HasMap()) state.ResetCells();
    if (spec.roomType >= 0) DesignRoom(state, dig, false, false, nullptr, spec.roomType);
    static const int32_t kRayX[8] = {0, 0, -1, 1, -1, -1, 1, 1};
    static const int32_t kRayY[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
    const GridCell centre = Centre(dig);
    if (dig[centre.x][centre.y] >= 1) return centre;
    // Rings of growing k, each along the four straight rays and then the diagonals, with k = 0 the
    // centre. The bound comes from the width alone, and Inside skips cells beyond the height. For
    // width 9 the centre is 4 and k runs up to 3.
    for (int64_t k = 0; k <= (dig.width - 1) / 2 - 1; ++k) {
        for (int r = 0; r < 8; ++r) {
            const int64_t x = centre.x + k * kRayX[r], y = centre.y + k * kRayY[r];
            if (dig.Inside(x, y) && dig[static_cast<int32_t>(x)][y] > 0)
                return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
        }
    }
    return centre;  // no floor on the rays: searching again would find none either
}

std::vector<RoomRecord> AttachRooms(DungeonState& state, IntGrid& dig, const IntGrid* source, const RoomSpec& spec,
                                    int64_t count, int64_t count2) {
    count = std::clamp<int64_t>(count, 0, kMaxRoomsPerCall);
    // count2 gets only what count leaves: 50 and 30 become 50 and 14.
    count2 = std::clamp<int64_t>(count2, 0, kMaxRoomsPerCall - count);
    std::vector<RoomRecord> rooms;
    // A source of another size yields no rooms and uses no draws.
    if (source && !source->SameSize(dig)) return rooms;
    AttachRoomsReachable(state, dig, source, spec, count, rooms);
    AttachRoomsAtDoors(state, dig, source, spec, count2, rooms);
    return rooms;
}

bool SetReachError(DungeonState& state, int64_t startX, int64_t startY, const IntGrid& dig, const IntGrid& distances) {
    state.lastError.clear();
    // The first unreached dug cell ends the scan; snprintf cuts the text to 127 characters.
    for (int32_t y = 0; y < dig.height; ++y) {
        for (int32_t x = 0; x < dig.width; ++x) {
            if (dig[x][y] <= 0 || distances[x][y] != kUnreached) continue;
            char text[128];
            std::snprintf(text, sizeof text, "can't go %lld,%lld->%d,%d,%d", static_cast<long long>(startX),
                          static_cast<long long>(startY), x, y, dig[x][y]);
            state.SetLastError(text);
            return false;
        }
    }
    return true;
}

}  // namespace kelo
