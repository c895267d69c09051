// Where a loaded movie's records live: the per-timeline arena, extra bytes borrowed from it until they change size,
// and loaded records that are changed, freed, copied and outlive their file or their movie.
// The sanitizer run is what tells a record freed twice or read after its storage went.
#include "engine/record_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base_file.h"
#include "engine/movie_data.h"
#include "engine/symbol.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_context.h"
#include "tests/engine/built_movie.h"

namespace kelo {
namespace {

using kelo_test::BuiltMovie;

using Bytes = std::vector<uint8_t>;

// The symbol a Symbol element places, read by value (the field is misaligned).
ISymbol* Placed(const ElementHolder* h) { return static_cast<const ElementSymbol*>(h->element)->symbol; }

TEST(ExtraBytes, BorrowedBytesAreReadInPlaceAndCopiedOnTheFirstChangeOfSize) {
    struct Case {
        const char* what;
        std::function<void(ExtraBytes&)> change;
        Bytes want;
        bool stillBorrowed;
        Bytes wantSource;  // the borrowed bytes afterwards
    };
    const Case cases[] = {
        {"read", [](ExtraBytes&) {}, {1, 2, 3}, true, {1, 2, 3}},
        {"written in place", [](ExtraBytes& x) { x[1] = 9; }, {1, 9, 3}, true, {1, 9, 3}},
        {"push_back", [](ExtraBytes& x) { x.push_back(4); }, {1, 2, 3, 4}, false, {1, 2, 3}},
        {"resize down", [](ExtraBytes& x) { x.resize(2); }, {1, 2}, false, {1, 2, 3}},
        {"resize up", [](ExtraBytes& x) { x.resize(5, 7); }, {1, 2, 3, 7, 7}, false, {1, 2, 3}},
        {"assign", [](ExtraBytes& x) { x.assign({8}); }, {8}, false, {1, 2, 3}},
        {"assign a count", [](ExtraBytes& x) { x.assign(2, 0); }, {0, 0}, false, {1, 2, 3}},
        {"clear", [](ExtraBytes& x) { x.clear(); }, {}, false, {1, 2, 3}},
        {"reserve", [](ExtraBytes& x) { x.reserve(64); }, {1, 2, 3}, false, {1, 2, 3}},
        {"insert", [](ExtraBytes& x) { x.insert(x.begin() + 1, x.begin(), x.end()); }, {1, 1, 2, 3, 2, 3}, false,
         {1, 2, 3}},
        {"copied over", [](ExtraBytes& x) { x = ExtraBytes{5, 6}; }, {5, 6}, false, {1, 2, 3}},
        {"its own copy over it", [](ExtraBytes& x) { x = ExtraBytes(x); }, {1, 2, 3}, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        uint8_t source[] = {1, 2, 3};
        ExtraBytes x;
        x.Borrow(source, sizeof(source));
        ASSERT_TRUE(x.IsBorrowed());
        c.change(x);
        EXPECT_EQ(x, c.want) << c.what;
        EXPECT_EQ(x.IsBorrowed(), c.stillBorrowed) << c.what;
        EXPECT_EQ(Bytes(source, source + 3), c.wantSource) << c.what;
    }
}

TEST(ExtraBytes, CopiesAndMovesOfABorrowedViewOwnTheirBytes) {
    uint8_t source[] = {'h', 'i', 0};
    ExtraBytes view;
    view.Borrow(source, sizeof(source));
    ExtraBytes copy(view);
    ExtraBytes moved(std::move(view));
    ExtraBytes assigned;
    assigned = std::move(moved);
    source[0] = 'X';
    for (const ExtraBytes* x : {&copy, &assigned}) {
        EXPECT_FALSE(x->IsBorrowed());
        EXPECT_EQ(*x, (Bytes{'h', 'i', 0}));
    }
    // The view moved from still shows the bytes it borrowed.
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view, (Bytes{'X', 'i', 0}));
}

// A run of the operations the engine's users make, next to a std::vector doing the same.
TEST(ExtraBytes, BehavesAsAByteVector) {
    ExtraBytes x;
    Bytes v;
    const std::function<void(ExtraBytes&, Bytes&)> steps[] = {
        [](ExtraBytes& a, Bytes& b) { a.assign(3, 1), b.assign(3, 1); },
        [](ExtraBytes& a, Bytes& b) {
            for (int i = 0; i < 40; ++i) a.push_back(uint8_t(i)), b.push_back(uint8_t(i));
        },
        [](ExtraBytes& a, Bytes& b) {
            const Bytes more = {7, 7, 7};
            a.insert(a.begin() + 2, more.begin(), more.end()), b.insert(b.begin() + 2, more.begin(), more.end());
        },
        [](ExtraBytes& a, Bytes& b) { a.resize(10), b.resize(10); },
        [](ExtraBytes& a, Bytes& b) { a.shrink_to_fit(), b.shrink_to_fit(); },
        [](ExtraBytes& a, Bytes& b) {
            const char text[] = "label";
            a.assign(text, text + sizeof(text)), b.assign(text, text + sizeof(text));
        },
        [](ExtraBytes& a, Bytes& b) { a.clear(), b.clear(); },
        [](ExtraBytes& a, Bytes& b) { a.shrink_to_fit(), b.shrink_to_fit(); },
        [](ExtraBytes& a, Bytes& b) { a = {9, 8}, b = {9, 8}; },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i](x, v);
        ASSERT_EQ(x.size(), v.size()) << "step " << i;
        EXPECT_TRUE(x == v && v == x && !(x != v)) << "step " << i;
        EXPECT_EQ(x.empty(), v.empty());
        if (!v.empty()) {
            EXPECT_EQ(x.back(), v.back());
        }
        EXPECT_EQ(Bytes(x), v);
    }
}

TEST(RecordArena, BlocksAreAlignedMarkedAndKeptUntilReleased) {
    RecordArena arena;
    std::vector<uint8_t*> taken;
    // Sizes from a few bytes to more than a first block, so that several blocks are made.
    for (size_t size : {1, 7, 116, 164, 5000, 3, 100000, 24}) {
        auto* p = static_cast<uint8_t*>(arena.Take(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
        EXPECT_TRUE(IsArenaBlock(p)) << size;
        std::memset(p, 0xAB, size);  // all of it is usable
        taken.push_back(p);
    }
    uint8_t* bytes = arena.TakeBytes(13);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 8, 0u);
    for (uint8_t* p : taken) EXPECT_TRUE(IsArenaBlock(p));  // later blocks never disturb earlier ones
    arena.Release();
    EXPECT_NE(arena.Take(8), nullptr);  // usable again after a release
}

TEST(RecordArena, KnowsItsBlocksWhileTheyLive) {
    auto arena = std::make_unique<RecordArena>();
    uint8_t* small = arena->TakeBytes(16);
    uint8_t* large = arena->TakeBytes(200000);  // a block of its own
    ASSERT_TRUE(small && large);
    EXPECT_TRUE(RecordArena::Holds(small));
    EXPECT_TRUE(RecordArena::Holds(large + 199999));
    int local = 0;
    EXPECT_FALSE(RecordArena::Holds(&local));
    auto* heap = static_cast<Element*>(NewElement(kTagCircle));
    EXPECT_FALSE(RecordArena::Holds(heap));
    FreeElement(heap);
    arena.reset();
    EXPECT_FALSE(RecordArena::Holds(small));
    EXPECT_FALSE(RecordArena::Holds(large));
}

// A clip symbol and a scene with every kind of extra bytes, records shorter and longer than their tag's, a label
// whose text lacks its NUL, and label texts of odd lengths that leave the records after them unaligned in the file.
const char* const kMovie = R"json({
  "symbols": [
    {"type": "image", "id": 1, "name": "Coin", "file": "coin.png"},
    {"type": "movieclip", "id": 2, "name": "Badge", "timeline": {"layers": [{"name": "l", "keyframes": [
      {"duration": 1, "elements": [
        {"type": "label", "text": "badge"},
        {"type": "polyline", "points": [[0, 0], [4, 4]]},
        {"type": "symbol", "symbol": "Coin"}
      ]}]}]}},
    {"type": "sound", "id": 3, "name": "Ding", "file": "ding.wav"}
  ],
  "scenes": [{"layers": [{"name": "main", "keyframes": [
    {"duration": 2, "sound": {"symbol": "Ding"}, "script": "trace('a')", "elements": [
      {"type": "label", "name": "score", "text": "Score 100"},
      {"type": "polyline", "points": [[0, 0], [8, 0], [8, 8]]},
      {"type": "symbol", "name": "badge", "symbol": "Badge", "x": 3},
      {"type": "rectangle", "length": 120, "x": 9},
      {"type": "circle", "length": 140, "tail": {"hex": "0102030405060708"}, "radius": 2},
      {"type": "label", "extra": {"hex": "6869"}},
      {"type": "label", "text": "od"},
      {"type": "rectangle", "x": 4, "width": 3},
      {"type": "label", "text": "odder"},
      {"type": "circle", "x": 5, "radius": 6}
    ]},
    {"duration": 1}
  ]}]}]
})json";

class LoadedRecordsTest : public ::testing::Test {
protected:
    // Loads from a memory buffer that is gone once the load returns.
    std::unique_ptr<MovieData> Load(const Bytes& bytes) {
        auto movie = std::make_unique<MovieData>();
        zelk::CFileBuffer file;
        file.SetBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
        EXPECT_TRUE(LoadMovieData(&file, movie.get(), 0));
        return movie;
    }
    static FrameData* SceneFrame(MovieData& movie) { return movie.scenes[0]->layers[0]->frames[0]; }
    static Timeline& Clip(MovieData& movie) { return dynamic_cast<CBaseSymbolMovieClip*>(movie.symbols[1])->timeline; }
    static std::string Text(const ElementHolder* h) { return reinterpret_cast<const char*>(h->extra.data()); }

    TestContext context;
    ScopedContext scope{&context};
    const Bytes bytes = BuiltMovie(kMovie);
};

TEST_F(LoadedRecordsTest, ReadTheSameFromAMemoryBufferAndFromAnyOtherFile) {
    std::unique_ptr<MovieData> fromBuffer = Load(bytes);
    MovieData fromFile;
    MemoryFile file(bytes);
    ASSERT_TRUE(LoadMovieData(&file, &fromFile, 0));
    for (MovieData* movie : {fromBuffer.get(), &fromFile}) {
        FrameData* f = SceneFrame(*movie);
        ASSERT_EQ(f->elements.size(), 10u);
        for (ElementHolder* h : f->elements)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(h->element) % 4, 0u) << "records are 4-aligned";
        EXPECT_EQ(f->elements[7]->element->x, 4.0f);
        EXPECT_EQ(static_cast<ElementRectangle*>(f->elements[7]->element)->width, 3.0f);
        EXPECT_EQ(Text(f->elements[8]), "odder");
        EXPECT_EQ(static_cast<ElementCircle*>(f->elements[9]->element)->radius, 6.0f);
        EXPECT_EQ(Text(f->elements[0]), "Score 100");
        EXPECT_EQ(f->elements[1]->extra.size(), 24u);
        EXPECT_EQ(Placed(f->elements[2]), movie->symbols[1]);
        EXPECT_EQ(f->elements[3]->element->length, GetElementLength(kTagRectangle));
        EXPECT_EQ(f->elements[3]->element->x, 9.0f);
        EXPECT_EQ(f->elements[3]->element->scaleX, 1.0f);  // past the short record: the default
        EXPECT_EQ(f->elements[4]->element->length, GetElementLength(kTagCircle));
        EXPECT_EQ(static_cast<ElementCircle*>(f->elements[4]->element)->radius, 2.0f);
        EXPECT_EQ(f->elements[5]->extra, (Bytes{'h', 'i', 0}));
        ISymbol* sound = f->record.sound.sound;
        EXPECT_EQ(sound, movie->symbols[2]);
        EXPECT_EQ(f->script, "trace('a')");
        FrameData* c = Clip(*movie).layers[0]->frames[0];
        EXPECT_EQ(Text(c->elements[0]), "badge");
        EXPECT_EQ(Placed(c->elements[2]), movie->symbols[0]);
    }
    MemoryFile saved;
    ASSERT_TRUE(SaveMovieData(&saved, fromBuffer.get()));
    MemoryFile savedAgain;
    ASSERT_TRUE(SaveMovieData(&savedAgain, &fromFile));
    EXPECT_EQ(saved.bytes, savedAgain.bytes);
}

// Whatever the file, it ends up just past the movie, as if every record had been read from it.
TEST_F(LoadedRecordsTest, TheFileEndsUpPastTheMovie) {
    Bytes withTail = bytes;
    withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
    {
        zelk::CFileBuffer file;
        file.SetBuffer(withTail.data(), static_cast<int32_t>(withTail.size()), nullptr);
        MovieData movie;
        ASSERT_TRUE(LoadMovieData(&file, &movie, 0));
        EXPECT_EQ(file.Position(), bytes.size());
    }
    {
        MemoryFile file(withTail);
        MovieData movie;
        ASSERT_TRUE(LoadMovieData(&file, &movie, 0));
        EXPECT_EQ(file.position, bytes.size());
    }
    // A timeline read from the middle of a file leaves it at the timeline's end.
    std::unique_ptr<MovieData> movie = Load(bytes);
    MemoryFile out;
    out.bytes = {'h', 'e', 'a', 'd'};
    out.position = 4;
    ASSERT_TRUE(SaveTimeline(movie.get(), &out, movie->scenes[0]));
    const uint32_t end = out.position;
    out.bytes.insert(out.bytes.end(), {'t', 'a', 'i', 'l'});
    for (bool buffer : {true, false}) {
        zelk::CFileBuffer plain;
        plain.SetBuffer(out.bytes.data(), static_cast<int32_t>(out.bytes.size()), nullptr);
        MemoryFile other(out.bytes);
        zelk::IBaseFile* file = buffer ? static_cast<zelk::IBaseFile*>(&plain) : &other;
        file->Seek(4, zelk::kSeekSet);
        Timeline t;
        ASSERT_TRUE(LoadTimeline(movie.get(), file, &t));
        EXPECT_EQ(file->Seek(0, zelk::kSeekCur), end) << buffer;
        EXPECT_EQ(Text(t.layers[0]->frames[0]->elements[0]), "Score 100");
    }
}

// Changes of every kind to loaded records, then the movie deleted: a record given its own storage is freed once,
// a loaded one never.
TEST_F(LoadedRecordsTest, ChangedRecordsGetTheirOwnStorage) {
    struct Case {
        const char* what;
        std::function<void(ElementHolder* label, ElementHolder* poly, ElementHolder* other)> change;
        std::function<void(ElementHolder* label, ElementHolder* poly)> check;
    };
    const Case cases[] = {
        {"fields changed in place",
         [](ElementHolder* label, ElementHolder*, ElementHolder*) { label->element->x = 42.0f; },
         [](ElementHolder* label, ElementHolder*) { EXPECT_EQ(label->element->x, 42.0f); }},
        {"another element copied over it",
         [](ElementHolder* label, ElementHolder*, ElementHolder* other) { CopyElement(label, other); },
         [](ElementHolder* label, ElementHolder*) { EXPECT_EQ(label->element->tag, uint32_t(kTagCircle)); }},
        {"freed and replaced",
         [](ElementHolder* label, ElementHolder*, ElementHolder*) {
             FreeElement(label->element);
             label->element = NewElement(kTagLine);
         },
         [](ElementHolder* label, ElementHolder*) { EXPECT_EQ(label->element->tag, uint32_t(kTagLine)); }},
        {"freed and left",
         [](ElementHolder* label, ElementHolder*, ElementHolder*) { FreeElement(label->element); },
         [](ElementHolder*, ElementHolder*) {}},
        {"text grown",
         [](ElementHolder* label, ElementHolder*, ElementHolder*) {
             label->extra.pop_back();
             for (char ch : std::string(" and more")) label->extra.push_back(uint8_t(ch));
             label->extra.push_back(0);
         },
         [](ElementHolder* label, ElementHolder*) { EXPECT_EQ(Text(label), "Score 100 and more"); }},
        {"points replaced",
         [](ElementHolder*, ElementHolder* poly, ElementHolder*) { poly->extra = {1, 2, 3, 4, 5, 6, 7, 8}; },
         [](ElementHolder*, ElementHolder* poly) { EXPECT_EQ(poly->extra.size(), 8u); }},
        {"the record copied into a holder of its own",
         [](ElementHolder* label, ElementHolder*, ElementHolder*) {
             ElementHolder copy;
             CopyElement(&copy, label);
             CopyElement(label, &copy);
         },
         [](ElementHolder* label, ElementHolder*) { EXPECT_EQ(Text(label), "Score 100"); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MovieData> movie = Load(bytes);
        FrameData* f = SceneFrame(*movie);
        ElementHolder other;
        other.element = NewElement(kTagCircle);
        other.extra = {1, 2};
        c.change(f->elements[0], f->elements[1], &other);
        c.check(f->elements[0], f->elements[1]);
        // The neighbours are as loaded.
        EXPECT_EQ(f->elements[2]->element->x, 3.0f) << c.what;
        EXPECT_EQ(f->elements[5]->extra, (Bytes{'h', 'i', 0})) << c.what;
        MemoryFile out;
        EXPECT_TRUE(SaveMovieData(&out, movie.get())) << c.what;
    }
}

// Copies, and timelines taken out of their movie, keep what they show after the movie is gone.
TEST_F(LoadedRecordsTest, CopiesAndTimelinesOutliveTheirMovie) {
    std::unique_ptr<MovieData> movie = Load(bytes);
    Timeline copy;
    ASSERT_TRUE(CopyTimeline(&Clip(*movie), &copy));
    Timeline* scene = movie->scenes[0];
    movie->scenes.clear();
    // A holder deleted on its own, in the middle of a loaded keyframe.
    FrameData* f = scene->layers[0]->frames[0];
    delete f->elements[1];
    f->elements.erase(f->elements.begin() + 1);
    movie.reset();

    EXPECT_EQ(Text(copy.layers[0]->frames[0]->elements[0]), "badge");
    EXPECT_EQ(copy.layers[0]->frames[0]->elements[1]->extra.size(), 16u);
    EXPECT_EQ(Text(f->elements[0]), "Score 100");
    EXPECT_EQ(f->elements[4]->extra, (Bytes{'h', 'i', 0}));
    EXPECT_EQ(f->elements[2]->element->length, GetElementLength(kTagRectangle));
    delete scene;
}

// Two loads of one file, deleted in either order, and a copy of a record that outlives both.
TEST_F(LoadedRecordsTest, MoviesDeletedInAnyOrder) {
    for (int order = 0; order < 2; ++order) {
        std::unique_ptr<MovieData> a = Load(bytes);
        std::unique_ptr<MovieData> b = Load(bytes);
        ElementHolder keep;
        CopyElement(&keep, SceneFrame(*a)->elements[0]);
        if (order == 0) {
            a.reset();
            EXPECT_EQ(Text(SceneFrame(*b)->elements[0]), "Score 100");
        } else {
            b.reset();
            EXPECT_EQ(Text(SceneFrame(*a)->elements[0]), "Score 100");
        }
        EXPECT_EQ(Text(&keep), "Score 100");
    }
}

}  // namespace
}  // namespace kelo
