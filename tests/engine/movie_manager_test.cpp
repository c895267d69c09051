#include "engine/movie_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/movie_data.h"
#include "engine/symbol.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

using kelo::CKeloRsrcMgr;
using kelo::MovieHandle;

template <class T>
void Append(std::string& out, const T& record) {
    out.append(reinterpret_cast<const char*>(&record), sizeof record);
}

kelo::MovieHeader Header(uint32_t libraries, uint32_t symbols) {
    kelo::MovieHeader h;
    std::memset(&h, 0, sizeof h);
    h.length = sizeof h;
    h.libraryCount = libraries;
    h.symbolCount = symbols;
    h.frameRate = 24.0f;
    h.timeScale = 1.0f;
    return h;
}

kelo::SymbolRecord Symbol(uint32_t type, uint32_t id, uint32_t library, const char* name) {
    kelo::SymbolRecord r;
    std::memset(&r, 0, sizeof r);
    r.length = sizeof r;
    r.type = type;
    r.id = id;
    r.library = library;
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

kelo::LibraryRecord Library(const std::string& name) {
    kelo::LibraryRecord r;
    std::memset(&r, 0, sizeof r);
    r.length = sizeof r;
    std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
    return r;
}

// A library movie defining image symbol "Hero", and a main movie whose first library reference is that movie,
// followed by `extra` references to movies that are never dereferenced, and whose one symbol is borrowed from it.
void WriteMovies(const kelo_test::TempDir& dir, int extra) {
    std::string lib;
    Append(lib, Header(0, 1));
    Append(lib, Symbol(kelo::kSymbolImage, 5, 0, "Hero"));
    const std::string file = "hero.png";
    lib += static_cast<char>(file.size());
    lib += file;
    dir.Write("lib.kelo", lib);

    std::string main;
    Append(main, Header(1 + extra, 1));
    Append(main, Library("lib.kelo"));
    for (int i = 0; i < extra; ++i) Append(main, Library("unused" + std::to_string(i) + ".kelo"));
    Append(main, Symbol(kelo::kSymbolImage, 9, 1, "Hero"));
    dir.Write("main.kelo", main);
}

TEST(MovieManager, CreatedBeforeMainWithTheBucketCount) {
    ASSERT_NE(CKeloRsrcMgr::GetInstance(), nullptr);
    EXPECT_EQ(CKeloRsrcMgr::GetInstance()->GetBucketCount(), 4096u);
}

// Loading a movie acquires its library movies into the same manager (growing its table) and loads one of them while
// the outer load is still running; the outer entry and its data stay valid. Releasing the movie releases them all.
TEST(MovieManager, LoadsAMovieWithLibrariesAcquiredDuringTheLoad) {
    kelo_test::TempDir dir;
    WriteMovies(dir, 300);
    kelo::TestContext context;
    context.resourceDir = dir.path();
    kelo::ScopedContext scoped(&context);
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();

    MovieHandle main = movies->Acquire("main.kelo", 0);
    const MovieHandle keep = main;
    kelo::MovieData* movie = movies->Get(main);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->header.frameRate, 24.0f);
    ASSERT_EQ(movie->libraries.size(), 301u);
    ASSERT_EQ(movie->symbols.size(), 1u);
    ASSERT_NE(movie->symbols[0], nullptr);
    EXPECT_EQ(movie->symbols[0]->GetType(), kelo::kSymbolImage);
    EXPECT_STREQ(movie->symbols[0]->record.name, "Hero");
    ASSERT_EQ(context.loadFileCalls.size(), 1u);
    EXPECT_EQ(context.loadFileCalls[0].name, "hero.png");

    const MovieHandle lib(movie->libraries[0]);
    const MovieHandle unused(movie->libraries[300]);
    auto* lib_entry = movies->GetEntry(lib);
    ASSERT_NE(lib_entry, nullptr);
    EXPECT_TRUE(movies->IsLoaded(*lib_entry));                  // dereferenced for its symbol
    EXPECT_FALSE(movies->IsLoaded(*movies->GetEntry(unused)));  // only acquired
    EXPECT_EQ(movies->Get(keep), movie);                        // loaded once, never moved

    EXPECT_TRUE(movies->Release(main));
    EXPECT_EQ(movies->Get(keep), nullptr);
    EXPECT_EQ(movies->GetEntry(lib), nullptr);
    EXPECT_EQ(movies->GetEntry(unused), nullptr);
}

TEST(MovieManager, MissingFileLeavesEmptyMovieDataAttached) {
    kelo_test::TempDir dir;
    kelo::TestContext context;
    context.resourceDir = dir.path();
    kelo::ScopedContext scoped(&context);
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();

    MovieHandle h = movies->Acquire("absent.kelo", 0);
    kelo::MovieData* movie = movies->Get(h);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->header.length, 52u);
    EXPECT_EQ(movie->header.frameRate, 30.0f);
    EXPECT_TRUE(movie->scenes.empty());
    EXPECT_EQ(movies->Get(h), movie);  // loaded (the data exists): not retried
    EXPECT_TRUE(movies->Release(h));
}

TEST(MovieManager, WithoutContextTheLoadFailsCleanly) {
    kelo::ScopedContext scoped(nullptr);
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    MovieHandle h = movies->Acquire("any.kelo", 0);
    ASSERT_NE(movies->Get(h), nullptr);
    EXPECT_TRUE(movies->Get(h)->symbols.empty());
    EXPECT_TRUE(movies->Release(h));
}

// UnloadAll keeps the handles; the next dereference reads the movie again.
TEST(MovieManager, UnloadAllThenReload) {
    kelo_test::TempDir dir;
    WriteMovies(dir, 0);
    kelo::TestContext context;
    context.resourceDir = dir.path();
    kelo::ScopedContext scoped(&context);
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();

    MovieHandle h = movies->Acquire("main.kelo", 0);
    ASSERT_NE(movies->Get(h), nullptr);
    movies->UnloadAll();
    ASSERT_NE(movies->GetEntry(h), nullptr);
    EXPECT_FALSE(movies->IsLoaded(*movies->GetEntry(h)));
    kelo::MovieData* again = movies->Get(h);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->symbols.size(), 1u);
    EXPECT_NE(again->symbols[0], nullptr);
    EXPECT_EQ(context.loadFileCalls.size(), 2u);
    EXPECT_TRUE(movies->Release(h));
}

}  // namespace

// The outcome of each load is kept with its handle, so a host can tell a missing movie from a damaged one without
// reading it again; an unloaded movie forgets it.
TEST(MovieManager, RemembersHowEachLoadWent) {
    kelo_test::TempDir dir;
    WriteMovies(dir, 0);
    const std::string whole = kelo_test::ReadWholeFile(dir.Join("main.kelo"));
    dir.Write("cut.kelo", whole.substr(0, whole.size() - 3));
    kelo::TestContext context;
    context.resourceDir = dir.path();
    kelo::ScopedContext scoped(&context);
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    using Outcome = CKeloRsrcMgr::LoadOutcome;
    const struct {
        const char* name;
        Outcome outcome;
    } cases[] = {{"main.kelo", Outcome::kLoaded}, {"absent.kelo", Outcome::kMissing}, {"cut.kelo", Outcome::kDamaged}};
    for (const auto& c : cases) {
        MovieHandle h = movies->Acquire(c.name, 0);
        ASSERT_NE(movies->Get(h), nullptr) << c.name;
        EXPECT_EQ(movies->GetLoadOutcome(h), c.outcome) << c.name;
        movies->Unload(*movies->GetEntry(h));
        EXPECT_EQ(movies->GetLoadOutcome(h), Outcome::kLoaded) << c.name;
        EXPECT_TRUE(movies->Release(h));
    }
}
