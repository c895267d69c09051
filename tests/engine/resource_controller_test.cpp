#include "engine/resource_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Payload {
    std::string loadedFrom;
    std::vector<uint32_t> children;
};

// A manager whose load runs a test-supplied step, so loads can acquire, dereference or release entries of the same
// manager while the controller is inside Get.
template <class Tag>
class TestMgr : public zelk::CResourceController<TestMgr<Tag>, Payload, uint32_t, Tag> {
public:
    using Base = zelk::CResourceController<TestMgr<Tag>, Payload, uint32_t, Tag>;
    using Entry = typename Base::Entry;

    TestMgr() : Base(16) {}
    ~TestMgr() override { this->DestroyController(); }

    bool LoadResource(Entry& e) {
        ++loads;
        e.resource = new Payload{e.name, {}};
        if (onLoad) return onLoad(e);
        return !failLoads;
    }
    void UnloadResource(Entry& e) {
        ++unloads;
        if (onUnload) onUnload(e);
        delete e.resource;
        e.resource = nullptr;
    }
    void OnLoadFailed(Entry*) override { ++failures; }
    bool RetryFailedLoad(const Entry&) const { return retryFailed; }
    void OnReacquire(typename Base::HandleType, const uint32_t&) override { ++reacquires; }

    std::function<bool(Entry&)> onLoad;
    std::function<void(Entry&)> onUnload;
    bool failLoads = false;
    bool retryFailed = true;
    int loads = 0, unloads = 0, failures = 0, reacquires = 0;
};

struct TagA;
using Mgr = TestMgr<TagA>;
using H = Mgr::HandleType;

TEST(HashName, Values) {
    struct Case {
        const char* name;
        uint32_t hash;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"", 5381},
        {"a", 5381u * 33 + 'a'},
        {"A", 5381u * 33 + 'a'},
        {"\xC3", 5381u * 33 - 61},  // sign-extended
        {"ab", (5381u * 33 + 'a') * 33 + 'b'},
        {"[", 5381u * 33 + '['},  // not a letter: no folding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(zelk::HashName(c.name), c.hash);
    }
}

TEST(NameEqualsNoCase, Cases) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"Movie.kelo", "movie.KELO", true},
        {"movie", "movies", false},
        {"", "", true},
        {"\xC3\x89", "\xC3\xA9", false},  // only ASCII letters fold
        {"@", "`", false},
    };
    for (const Case& c : cases) EXPECT_EQ(zelk::NameEqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(ResourceController, AcquireIgnoresAsciiCaseAndSharesTheEntry) {
    Mgr m;
    H a = m.Acquire("Media/Hero.kelo", 0);
    H b = m.Acquire("media/HERO.kelo", 0);
    ASSERT_NE(a.value, 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(m.GetEntry(a)->references, 2u);
    EXPECT_EQ(m.GetEntry(a)->name, "Media/Hero.kelo");  // the name as first acquired
    EXPECT_EQ(m.reacquires, 1);
    EXPECT_EQ(m.loads, 0);  // acquiring loads nothing

    H keep = a;
    EXPECT_FALSE(m.Release(a));
    EXPECT_EQ(a.value, 0u);
    EXPECT_NE(m.Get(keep), nullptr);
    EXPECT_TRUE(m.Release(b));
    EXPECT_EQ(m.Get(keep), nullptr);
    EXPECT_EQ(m.unloads, 1);
}

TEST(ResourceController, DifferentParameterMakesASecondEntry) {
    Mgr m;
    H a = m.Acquire("font.png", 1);
    H b = m.Acquire("font.png", 2);
    EXPECT_NE(a, b);
    EXPECT_EQ(m.GetEntry(a)->references, 1u);
    EXPECT_EQ(m.GetEntry(b)->references, 1u);
    const uint32_t hash = zelk::HashName("font.png");
    EXPECT_EQ(m.Find(hash, "FONT.png", nullptr), a);  // no parameter: the first in insertion order
    const uint32_t two = 2;
    EXPECT_EQ(m.Find(hash, "font.png", &two), b);
    EXPECT_EQ(m.Find(hash, "other.png", nullptr).value, 0u);
    m.Release(a);
    m.Release(b);
}

// Thousands of names, in a manager that starts with 16 buckets: the index grows with them, and every name still
// finds its first live entry in insertion order, with and without a parameter, while entries come and go (freed
// slots taken again, a name's entries made with one parameter, several, or the same one twice).
TEST(ResourceController, ManyNamesEachFindTheirFirstLiveEntryInInsertionOrder) {
    Mgr m;
    constexpr uint32_t kNames = 700;
    std::vector<std::vector<H>> live(kNames);  // each name's entries, oldest first
    const auto name = [](uint32_t i) { return (i % 2 ? "Name " : "name ") + std::to_string(i); };
    const auto check = [&](uint32_t i) {
        SCOPED_TRACE(i);
        const std::string n = name(i);
        const uint32_t hash = zelk::HashName(n.c_str());
        ASSERT_EQ(m.Find(hash, n.c_str(), nullptr), live[i].empty() ? H() : live[i].front());
        for (uint32_t parameter = 0; parameter < 3; ++parameter) {
            H first;
            for (const H h : live[i]) {
                if (m.GetEntry(h)->parameter == parameter) {
                    first = h;
                    break;
                }
            }
            ASSERT_EQ(m.Find(hash, n.c_str(), &parameter), first);
        }
    };
    for (uint32_t round = 0; round < 6; ++round) {
        for (uint32_t i = 0; i < kNames; ++i) {
            const std::string n = name(i);
            if ((i + round) % 3 == 0) live[i].push_back(m.Create(n.c_str(), (i + round) % 2));
            if ((i + round) % 4 == 1) live[i].push_back(m.Acquire(n.c_str(), round % 3));
            if ((i + round) % 5 == 2 && !live[i].empty()) {
                // One reference; an entry Acquire shared keeps its place until its first one goes.
                H h = live[i][(i + round) % live[i].size()];
                live[i].erase(std::find(live[i].rbegin(), live[i].rend(), h).base() - 1);
                m.Release(h);
            }
        }
        for (uint32_t i = 0; i < kNames; ++i) check(i);
    }
    size_t named = 0;
    for (const auto& entries : live) named += entries.size();
    EXPECT_GE(m.GetBucketCount(), named);  // about one name a bucket
    for (auto& entries : live) {
        for (H& h : entries) m.Release(h);
    }
}

TEST(ResourceController, StaleHandleAfterLastReleaseAndSlotReuse) {
    Mgr m;
    H a = m.Acquire("a", 0);
    const H old = a;
    ASSERT_NE(m.Get(a), nullptr);
    EXPECT_TRUE(m.Release(a));
    EXPECT_EQ(m.Get(old), nullptr);
    EXPECT_EQ(m.GetEntry(old), nullptr);
    H stale = old;
    EXPECT_FALSE(m.Release(stale));  // a stale handle changes nothing
    EXPECT_EQ(m.Find(zelk::HashName("a"), "a", nullptr).value, 0u);

    H next = m.Create("b", 0);
    EXPECT_EQ(next.Slot(), old.Slot());
    EXPECT_GT(next.Generation(), old.Generation());
    EXPECT_EQ(m.Get(old), nullptr);
    EXPECT_EQ(m.Get(next)->loadedFrom, "b");
    m.Release(next);
}

TEST(ResourceController, ReleaseOfZeroDoesNothing) {
    Mgr m;
    H a = m.Acquire("a", 0);
    H zero;
    uint32_t raw = 0;
    EXPECT_FALSE(m.Release(zero));
    EXPECT_FALSE(m.Release(raw));
    EXPECT_EQ(m.GetEntry(a)->references, 1u);
    EXPECT_EQ(m.GetSlotCount(), 1u);
    EXPECT_EQ(m.Get(H()), nullptr);
    m.Release(a);
}

struct TagWrap;
TEST(ResourceController, GenerationRunsToFFFFThenWrapsToOne) {
    using W = TestMgr<TagWrap>;
    W m;
    for (uint32_t i = 1; i <= 0xFFFF; ++i) {
        W::HandleType h = m.Create(nullptr, 0);
        ASSERT_EQ(h.Generation(), i);
        ASSERT_EQ(h.Slot(), 0u);
        m.Release(h);
    }
    W::HandleType h = m.Create(nullptr, 0);  // the 65,536th
    EXPECT_EQ(h.Generation(), 1u);
    EXPECT_EQ(h.value, 0x10000u);
    m.Release(h);
}

TEST(ResourceController, BaseDirectoryPrefixesNames) {
    Mgr m;
    m.SetBaseDirectory("media");
    H a = m.Acquire("x.png", 0);
    EXPECT_EQ(m.GetEntry(a)->name, "media/x.png");
    EXPECT_EQ(m.GetEntry(a)->hash, zelk::HashName("media/x.png"));
    EXPECT_EQ(m.Find(zelk::HashName("media/x.png"), "MEDIA/x.png", nullptr), a);
    m.Release(a);
}

TEST(ResourceController, UnnamedEntriesAreReachableByHandleOnly) {
    Mgr m;
    H a = m.Create(nullptr, 7);
    H b = m.Acquire(nullptr, 7);
    EXPECT_NE(a, b);
    EXPECT_FALSE(m.GetEntry(a)->named);
    EXPECT_EQ(m.GetEntry(a)->parameter, 7u);
    EXPECT_EQ(m.Find(zelk::HashName(""), "", nullptr).value, 0u);
    m.Release(a);
    m.Release(b);
}

TEST(ResourceController, FailedLoadCallsHookAndKeepsTheEntry) {
    Mgr m;
    m.onLoad = [](Mgr::Entry& e) {
        e.resource->loadedFrom = "partial";
        return false;
    };
    H a = m.Acquire("broken", 0);
    Payload* p = m.Get(a);
    ASSERT_NE(p, nullptr);  // what the load left
    EXPECT_EQ(p->loadedFrom, "partial");
    EXPECT_EQ(m.failures, 1);
    EXPECT_EQ(m.GetEntry(a)->references, 1u);
    m.Release(a);
    EXPECT_EQ(m.unloads, 1);
}

TEST(ResourceController, UnloadAllKeepsHandlesAndReloadsOnNextGet) {
    Mgr m;
    H a = m.Acquire("a", 0);
    H b = m.Acquire("b", 0);
    m.Get(a);
    m.UnloadAll();
    EXPECT_EQ(m.unloads, 1);  // b was never loaded
    EXPECT_FALSE(m.IsLoaded(*m.GetEntry(a)));
    EXPECT_EQ(m.Get(a)->loadedFrom, "a");
    EXPECT_EQ(m.loads, 2);
    m.Release(a);
    m.Release(b);
}

// A load that acquires many further entries (growing the table) and dereferences them, loading them inside the
// outer load, keeps writing into its own entry.
TEST(ResourceController, LoadMayAcquireAndLoadFurtherEntries) {
    Mgr m;
    H root = m.Acquire("root", 0);
    m.onLoad = [&m](Mgr::Entry& e) {
        if (e.name != "root") return true;
        for (int i = 0; i < 300; ++i) {
            H child = m.Acquire(("child" + std::to_string(i)).c_str(), 0);
            e.resource->children.push_back(child);
            if (i % 50 == 0) {
                EXPECT_NE(m.Get(child), nullptr);
            }
        }
        // Re-entering the entry being loaded gives what it holds so far, without a second load.
        EXPECT_EQ(m.Get(m.GetHandleAt(e.slot)), e.resource);
        e.resource->loadedFrom = "root, complete";
        return true;
    };
    Payload* p = m.Get(root);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->loadedFrom, "root, complete");
    ASSERT_EQ(p->children.size(), 300u);
    EXPECT_EQ(m.loads, 1 + 6);
    EXPECT_EQ(m.Get(p->children[299])->loadedFrom, "child299");
    for (uint32_t h : p->children) EXPECT_TRUE(m.Release(h));
    m.Release(root);
}

TEST(ResourceController, ReleasedDuringItsOwnLoadGoesAfterTheLoad) {
    Mgr m;
    H a = m.Acquire("a", 0);
    const H keep = a;
    m.onLoad = [&m, &a](Mgr::Entry&) {
        EXPECT_TRUE(m.Release(a));
        return true;
    };
    EXPECT_EQ(m.Get(keep), nullptr);
    EXPECT_EQ(m.GetEntry(keep), nullptr);
    EXPECT_EQ(m.unloads, 1);
    H b = m.Create("b", 0);
    EXPECT_EQ(b.Slot(), keep.Slot());
    m.onLoad = nullptr;
    m.Release(b);
}

// Unloading an entry may release others (as a movie releases its libraries), down a chain; the entry being removed
// is out of reach meanwhile, so a release of it from inside its own unload does nothing.
TEST(ResourceController, UnloadMayReleaseOtherEntries) {
    Mgr m;
    m.onLoad = [&m](Mgr::Entry& e) {
        if (e.name.size() < 4) {
            H child = m.Acquire((e.name + "x").c_str(), 0);
            e.resource->children.push_back(child);
            m.Get(child);
        }
        return true;
    };
    H self_ref;
    m.onUnload = [&m, &self_ref](Mgr::Entry& e) {
        if (self_ref) {
            EXPECT_FALSE(m.Release(self_ref));
        }
        EXPECT_EQ(m.Get(m.GetHandleAt(e.slot)), nullptr);
        for (uint32_t& h : e.resource->children) EXPECT_TRUE(m.Release(h));
    };
    H root = m.Acquire("r", 0);
    ASSERT_NE(m.Get(root), nullptr);
    EXPECT_EQ(m.loads, 4);  // r, rx, rxx, rxxx
    EXPECT_EQ(m.GetSlotCount(), 4u);

    // UnloadAll walks a table whose entries vanish under it.
    m.UnloadAll();
    EXPECT_EQ(m.unloads, 4);
    EXPECT_NE(m.GetEntry(root), nullptr);
    EXPECT_EQ(m.GetHandleAt(1).value, 0u);

    ASSERT_NE(m.Get(root), nullptr);
    self_ref = root;
    H copy = root;
    EXPECT_TRUE(m.Release(copy));
    EXPECT_EQ(m.unloads, 8);
    for (uint32_t slot = 0; slot < m.GetSlotCount(); ++slot) EXPECT_EQ(m.GetHandleAt(slot).value, 0u);
}

TEST(ResourceController, ReleasedDuringItsUnloadGoesAfterTheUnload) {
    Mgr m;
    H a = m.Acquire("a", 0);
    const H keep = a;
    m.Get(a);
    m.onUnload = [&m, &a](Mgr::Entry&) { EXPECT_TRUE(m.Release(a)); };
    m.UnloadAll();
    EXPECT_EQ(m.unloads, 1);
    EXPECT_EQ(m.GetEntry(keep), nullptr);
    EXPECT_EQ(m.GetHandleAt(keep.Slot()).value, 0u);
}

TEST(ResourceController, SlotsBeyond65536AreRefused) {
    Mgr m;
    std::vector<H> handles;
    handles.reserve(zelk::kMaxResourceSlots);
    for (uint32_t i = 0; i < zelk::kMaxResourceSlots; ++i) {
        H h = m.Create(nullptr, i);
        ASSERT_NE(h.value, 0u) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(handles.back().Slot(), 0xFFFFu);
    EXPECT_EQ(m.Create(nullptr, 0).value, 0u);
    EXPECT_EQ(m.Create("named", 0).value, 0u);
    EXPECT_EQ(m.Acquire("named", 0).value, 0u);
    EXPECT_EQ(m.GetSlotCount(), zelk::kMaxResourceSlots);
    EXPECT_EQ(m.Find(zelk::HashName("named"), "named", nullptr).value, 0u);  // nothing half-made

    const uint32_t freed = handles[1234].Slot();
    m.Release(handles[1234]);
    H again = m.Acquire("named", 0);
    EXPECT_EQ(again.Slot(), freed);
    m.Release(again);
    for (H& h : handles) m.Release(h);
}

// A manager that does not retry failed loads (images, drawn on every frame): a load that fails without leaving data
// is not tried on every dereference; only an explicit load or an unload (invalidation) makes the next Get try again.
// A manager that retries (the default) tries on every Get.
TEST(ResourceController, AFailedLazyLoadWaitsForAnExplicitLoadOrAnUnload) {
    Mgr m;
    m.retryFailed = false;
    bool present = false;
    m.onLoad = [&](Mgr::Entry& e) {
        if (present) return true;
        delete e.resource;
        e.resource = nullptr;
        return false;
    };
    H h = m.Acquire("missing.png", 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.Get(h), nullptr);
    EXPECT_EQ(m.loads, 1);
    EXPECT_EQ(m.failures, 1);

    EXPECT_FALSE(m.Load(*m.GetEntry(h)));  // reloading asks again
    EXPECT_EQ(m.Get(h), nullptr);
    EXPECT_EQ(m.loads, 2);

    m.Unload(*m.GetEntry(h));  // invalidating forgets the failure
    EXPECT_EQ(m.Get(h), nullptr);
    EXPECT_EQ(m.Get(h), nullptr);
    EXPECT_EQ(m.loads, 3);

    present = true;
    EXPECT_EQ(m.Get(h), nullptr);  // nothing looks before it is asked to
    m.Unload(*m.GetEntry(h));
    ASSERT_NE(m.Get(h), nullptr);
    EXPECT_EQ(m.loads, 4);
    EXPECT_EQ(m.failures, 3);

    H other = m.Acquire("later.png", 0);
    present = false;
    m.retryFailed = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Get(other), nullptr);
    EXPECT_EQ(m.loads, 7);
    m.Release(h);
    m.Release(other);
}

}  // namespace
