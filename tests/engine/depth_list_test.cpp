// The depth-ordered item list of a clip: inserts and erases anywhere keep the order a plain vector would have,
// and room freed at the front is reused rather than piling up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/depth_list.h"

namespace kelo {
namespace {

// Items are never read; only their addresses matter, so each one stands for a distinct list entry.
struct Item {
    int value = 0;
};

// Copies the list's entries in iteration order so that one ASSERT can compare them with a
// std::vector model.
std::vector<Item*> Contents(const DepthList<Item>& list) { return std::vector<Item*>(list.begin(), list.end()); }

// Each case runs one pattern of inserts and erases, step by step next to a std::vector.
TEST(DepthListTest, InsertsAndErasesMatchAVector) {
    // Where picks the index for each insert or erase; kScattered draws it from a small seeded
    // generator.
    enum Where { kFront, kBack, kMiddle, kScattered };
    const struct {
        const char* name;
        Where insertAt;
        Where eraseAt;
    } cases[] = {
        {"enter at the back, leave from the front", kBack, kFront},
        {"enter at the back, leave from the back", kBack, kBack},
        {"enter at the front, leave from the front", kFront, kFront},
        {"enter at the front, leave from the back", kFront, kBack},
        {"middle", kMiddle, kMiddle},
        {"scattered", kScattered, kScattered},
    };
    std::vector<Item> items(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DepthList<Item> list;
        std::vector<Item*> model;
        uint32_t seed = 12345;
        // Returns an index in [0, size]. For example, kBack returns size, which is a valid insert
        // position but one past the end for an erase, so the erase loop clamps it. The generator
        // state advances on every call, even for fixed positions, and restarts from the same seed
        // in each case, so every run repeats the same sequence.
        auto place = [&](Where where, size_t size) -> size_t {
            seed = seed * 1664525u + 1013904223u;
            switch (where) {
                case kFront:
                    return 0;
                case kBack:
                    return size;
                case kMiddle:
                    return size / 2;
                default:
                    // Takes the upper bits of the state; an empty model always gives 0.
                    return size ? (seed >> 8) % (size + 1) : 0;
            }
        };
        // Sizes go from 300 to 100, then 400 to 100, then 400 to 0. Later inserts therefore land
        // in a list that already has freed room, and the last round drains it completely.
        for (int round = 0; round < 3; ++round) {
            for (Item& item : items) {
                const size_t at = place(c.insertAt, model.size());
                model.insert(model.begin() + std::ptrdiff_t(at), &item);
                // insert must return an iterator to the entry it just added.
                EXPECT_EQ(*list.insert(list.begin() + std::ptrdiff_t(at), &item), &item);
                ASSERT_EQ(Contents(list), model);
            }
            while (model.size() > (round == 2 ? 0u : 100u)) {
                // Clamping turns kBack's size into size - 1, the last entry, and keeps scattered
                // picks in range.
                const size_t at = std::min(place(c.eraseAt, model.size()), model.size() - 1);
                model.erase(model.begin() + std::ptrdiff_t(at));
                const auto next = list.erase(list.begin() + std::ptrdiff_t(at));
                ASSERT_EQ(Contents(list), model);
                // The returned iterator must sit at the erased index, which now holds the
                // following entry or end().
                EXPECT_EQ(size_t(next - list.begin()), at);
            }
        }
        EXPECT_TRUE(list.empty());
    }
}

// Rotating a full list 100000 times passes far more entries through it than it holds. Capacity can
// only stay within 4 × 64 = 256 if freed slots are reused.
TEST(DepthListTest, AListThatGainsAtOneEndWhatItLosesAtTheOtherStaysSmall) {
    for (const bool backToFront : {false, true}) {
        SCOPED_TRACE(backToFront ? "leaves at the back, enters at the front"
                                 : "leaves at the front, enters at the back");
        std::vector<Item> items(64);
        DepthList<Item> list;
        for (Item& item : items) list.push_back(&item);
        for (int i = 0; i < 100000; ++i) {
            if (backToFront) {
                Item* last = list[list.size() - 1];
                list.erase(list.end() - 1);
                list.insert(list.begin(), last);
            } else {
                Item* first = list[0];
                list.erase(list.begin());
                list.push_back(first);
            }
        }
        ASSERT_EQ(list.size(), items.size());
        EXPECT_LE(list.capacity(), 4 * items.size());
        // 100000 % 64 = 32. Moving the front to the back 100000 times leaves items[32] first, and
        // moving the back to the front leaves items[(64 - 32) % 64], which is also items[32].
        const size_t shift = 100000 % items.size();
        EXPECT_EQ(list[0], &items[backToFront ? (items.size() - shift) % items.size() : shift]);
    }
}

TEST(DepthListTest, ErasesARangeAsAVectorDoes) {
    // (first, count) of a range of ten items.
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {0, 1}, {0, 3}, {4, 2}, {7, 3}, {9, 1}, {0, 10}, {5, 0}};
    std::vector<Item> items(10);
    // Cases cover empty ranges at the front and in the middle, ranges touching each end, and the
    // whole list.
    for (const auto& [first, count] : cases) {
        SCOPED_TRACE(testing::Message() << first << " + " << count);
        DepthList<Item> list;
        std::vector<Item*> model;
        for (Item& item : items) {
            list.push_back(&item);
            model.push_back(&item);
        }
        list.erase(list.begin());  // room at the front, as a list that lost its oldest item has
        model.erase(model.begin());
        // The list now holds items[1..9] followed by items[0], ten entries in all.
        list.push_back(&items[0]);
        model.push_back(&items[0]);
        const auto at = list.begin() + std::ptrdiff_t(first);
        const auto next = list.erase(at, at + std::ptrdiff_t(count));
        model.erase(model.begin() + std::ptrdiff_t(first), model.begin() + std::ptrdiff_t(first + count));
        EXPECT_EQ(size_t(next - list.begin()), first);
        EXPECT_EQ(Contents(list), model);
        // back() is checked only when entries remain, since the {0, 10} case leaves none.
        if (!model.empty()) {
            EXPECT_EQ(list.back(), model.back());
        }
    }
}

// Equality with an EngineVector needs the same entries in the same order and the same length; an
// empty list equals an empty vector.
TEST(DepthListTest, ComparesWithAVectorOfTheSameItems) {
    Item a, b;
    DepthList<Item> list;
    list.push_back(&a);
    list.push_back(&b);
    EXPECT_EQ(list, (EngineVector<Item*>{&a, &b}));
    EXPECT_NE(list, (EngineVector<Item*>{&b, &a}));
    EXPECT_NE(list, (EngineVector<Item*>{&a}));
    list.clear();
    EXPECT_EQ(list, EngineVector<Item*>{});
}

}  // namespace
}  // namespace kelo
