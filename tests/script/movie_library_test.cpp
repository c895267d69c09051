// The movie library table called by scripts in a playing player: symbols added, removed, reloaded, duplicated and
// swapped at run time, lookups by name and position, and resources made resident or dropped.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/movie_manager.h"
#include "engine/symbol.h"
#include "tests/script/scene_player.h"

namespace {

using kelo::ISymbol;
using kelo::TestImageSymbol;
using kelo::TreeItemMovie;

// Symbols in order: Box (0), ui/Ball (1), Pic (2), Pic2 (3), Beep (4), Holder (5, places Pic), PicX (6).
const char* kLibraryMovie = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Box", "timeline": {"layers": [{"keyframes": [
      {"duration": 4, "elements": [{"type": "rectangle", "width": 10, "height": 10}]}]}]}},
    {"type": "movieclip", "id": 7, "name": "ui/Ball", "timeline": {"layers": [{"keyframes": [{"duration": 2}]}]}},
    {"type": "image", "id": 3, "name": "Pic", "file": "pic.png"},
    {"type": "image", "id": 4, "name": "Pic2", "file": "pic2.png"},
    {"type": "sound", "id": 5, "name": "Beep", "file": "beep.wav"},
    {"type": "movieclip", "id": 8, "name": "Holder", "timeline": {"layers": [{"keyframes": [
      {"duration": 1, "elements": [{"type": "symbol", "symbol": "Pic", "name": "inner"}]}]}]}},
    {"type": "image", "id": 9, "name": "PicX", "file": "picx.png"}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 10, "elements": [
      {"type": "symbol", "symbol": "Pic", "name": "pic"}]}]}]}]
})";

// Each test starts the player on kLibraryMovie with its seven symbols. SetUp adds the Lua helper
// raises and clears loadFileCalls, so a test counts only the loads that its own chunks cause.
class MovieLibrary : public kelo_test::ScenePlayer {
protected:
    void SetUp() override {
        Play(kLibraryMovie);
        // raises(f, ...) calls f through pcall and returns true exactly when that call raised an
        // error.
        Run("function raises(f, ...) local ok = pcall(f, ...) return not ok end");
        // Cleared after Play, so any loads made while the movie starts are not counted; the first
        // test's expected count of 5 depends on this.
        context.loadFileCalls.clear();
    }

    // The root's movie data: symbols is the list that positions index, and retired holds deleted
    // symbols that are still kept alive.
    kelo::MovieData* Data() { return root->GetMovieData(); }

    // The symbol of that name in the list, or null.
    ISymbol* Named(const char* name) {
        // Scans the list in order and compares record.name exactly, skipping null entries; the
        // first match wins. Once a symbol is deleted it is no longer found here.
        for (ISymbol* s : Data()->symbols)
            if (s && std::string(s->record.name) == name) return s;
        return nullptr;
    }

    // The named symbol cast to T; null both when no symbol has the name and when it is of another
    // type.
    template <class T>
    T* NamedAs(const char* name) {
        return dynamic_cast<T*>(Named(name));
    }
};

TEST_F(MovieLibrary, AddingKeepsOneSymbolPerNameAndOnlyKnownFileKinds) {
    // AddSymbolToLibrary returns one more than the symbol's zero-based position, and 0 when
    // nothing is added. New lands at position 7 and returns 8, while the existing Pic at position
    // 2 returns 3. File kinds are matched without regard to case (PNG, WaV). A 70-character name
    // is stored as 63 characters, and the same long name then finds that symbol again.
    Run(R"lua(
      eq(game:GetSymbolCount(), 7)
      eq(game:AddSymbolToLibrary('art/new.PNG', 'New', false), 8, 'new length')
      eq(game:AddSymbolToLibrary('art/other.png', 'New', false), 8, 'same name: no second load')
      eq(game:AddSymbolToLibrary('a.wav', 'Pic', false), 3, 'an existing symbol of the file')
      eq(game:AddSymbolToLibrary('s.WaV', 'Snd', true), 9) eq(game:AddSymbolToLibrary('m.mp3', 'Song', false), 10)
      eq(game:AddSymbolToLibrary('png', 'Bare', false), 11, 'a name that is itself an extension')
      for _, file in ipairs({'a.txt', 'a.bmp', 'noext', '.png', 'a.png.txt', 'a.', ''}) do
        eq(game:AddSymbolToLibrary(file, 'Odd', false), 0, file)
      end
      eq(game:AddSymbolToLibrary(nil, 'Odd'), 0) eq(game:AddSymbolToLibrary('a.png', {}), 0)
      eq(game:GetSymbolCount(), 11)
      eq(game:GetSymbolNameFromLibrary(7), 'New') eq(game:GetSymbolIdx('Song'), 9)
      local added = game:AddSymbol('New', 'shown') eq(added:GetSymbolName(), 'New')
      local long = string.rep('L', 70)
      local n = game:AddSymbolToLibrary('l.png', long, false)
      eq(game:GetSymbolNameFromLibrary(n - 1), string.rep('L', 63)) eq(game:AddSymbolToLibrary('l.png', long), n)
    )lua");
    // Five loads, for New, Snd, Song, Bare and the long name; the repeated New, the existing Pic,
    // the rejected files and the repeated long name load nothing.
    ASSERT_EQ(context.loadFileCalls.size(), 5u);
    EXPECT_EQ(context.loadFileCalls[0].name, "art/new.PNG");
    EXPECT_EQ(context.loadFileCalls[0].type, kelo::kSymbolImage);
    EXPECT_EQ(context.loadFileCalls[0].prefixed, 0);
    EXPECT_EQ(context.loadFileCalls[1].type, kelo::kSymbolSound);
    auto* snd = NamedAs<kelo::TestSoundSymbol>("Snd");
    ASSERT_NE(snd, nullptr);
    // The third argument true asked for acquisition at once; New was added with false and so stays
    // at 0.
    EXPECT_EQ(snd->acquired, 1);  // asked to acquire now
    EXPECT_EQ(NamedAs<TestImageSymbol>("New")->acquired, 0);
    // Added symbols carry ids after the file's own, so keys can name them.
    EXPECT_EQ(Named("New")->record.id, 10u);
    EXPECT_EQ(Named("Snd")->record.id, 11u);
    EXPECT_EQ(Named("Snd")->record.type, kelo::kSymbolSound);
}

// A load of a file listed in failingFiles fails: the call returns 0, no symbol named Bad exists
// and the count stays at 7.
TEST_F(MovieLibrary, FailedLoadsAndAcquisitionsAddNothing) {
    context.failingFiles = {"bad.png"};
    Run(R"lua(
      eq(game:AddSymbolToLibrary('bad.png', 'Bad', false), 0) eq(game:GetSymbolIdx('Bad'), -1)
      eq(game:GetSymbolCount(), 7)
    )lua");
}

// GetSymbolIdx matches whole names only, while AddSymbol also finds 'ui/Ball' by the part after
// the slash. Positions outside 0..6 give nil, and a non-number position reads as 0.
TEST_F(MovieLibrary, LookupsByExactNameByPathSuffixAndByPosition) {
    Run(R"lua(
      eq(game:GetSymbolIdx('ui/Ball'), 1) eq(game:GetSymbolIdx('Ball'), -1, 'exact only')
      eq(type(game:AddSymbol('Ball')), 'table', 'clips find it by its path suffix')
      eq(game:GetSymbolIdx('Pi'), -1) eq(game:GetSymbolIdx(), -1) eq(game:GetSymbolIdx({}), -1)
      eq(game:GetSymbolNameFromLibrary(0), 'Box') eq(game:GetSymbolNameFromLibrary(6), 'PicX')
      eq(game:GetSymbolNameFromLibrary(7), nil) eq(game:GetSymbolNameFromLibrary(-1), nil)
      eq(game:GetSymbolNameFromLibrary('x'), 'Box', 'lenient: reads 0')
    )lua");
}

TEST_F(MovieLibrary, DeletedSymbolsLeaveTheListButNotTheItemsShowingThem) {
    // Taken before the chunk, because once Pic is deleted, Named can no longer find it.
    ISymbol* pic = Named("Pic");
    // DelSymbolFromLibrary counts from 1: 3 removes Pic (zero-based position 2), while 0 and 8 lie
    // outside 1..7. Afterwards zero-based position 2 holds Pic2.
    Run(R"lua(
      keep = game:AddSymbol('Pic', 'keep')
      eq(game:DelSymbolFromLibrary(0), false) eq(game:DelSymbolFromLibrary(8), false)
      eq(game:DelSymbolFromLibrary(-1), false) eq(game:DelSymbolFromLibrary({}), false)
      eq(game:DelSymbolFromLibrary(3), true, 'Pic at position 3')
      eq(game:GetSymbolCount(), 6) eq(game:GetSymbolIdx('Pic'), -1) eq(game:GetSymbolNameFromLibrary(2), 'Pic2')
      eq(game:AddSymbol('Pic', 'again'), nil, 'the name cache forgot it')
      eq(keep:GetSymbolName(), 'Pic', 'items keep what they show')
      eq(game.pic:GetSymbolName(), 'Pic')
    )lua");
    // Kept alive with the data: the scene still places it, a clip symbol's timeline still shows it.
    EXPECT_NE(std::find(Data()->retired.begin(), Data()->retired.end(), pic), Data()->retired.end());
    // Twelve updates take the 10-frame scene past its end, so its frame is built again with pic
    // pointing at the retired symbol.
    Tick(12);  // the scene loops: the frame holding the deleted symbol is built again
    // Holder's timeline still places Pic, so a Holder added now shows the deleted symbol in inner,
    // and a duplicate of that item shows it too.
    Run(R"lua(
      local h = game:AddSymbol('Holder', 'h') eq(h.inner:GetSymbolName(), 'Pic')
      local copy = h.inner:Duplicate('copy') eq(copy:GetSymbolName(), 'Pic', 'a clone of its item')
    )lua");
    // More updates over frames that show the retired symbol; the test passes if nothing fails
    // here.
    Tick(2);
}

TEST_F(MovieLibrary, ReloadingSelectsBySymbolIdAndRefusesFilesOfAnotherKind) {
    context.failingFiles = {"broken.png"};
    // ChangeSymbolFromLibrary selects by symbol id, not position: 3 is Pic, 5 is Beep, 1 is Box
    // and 9 is PicX. A file's kind must match the symbol's type. A failed load both returns false
    // and removes the symbol, taking the count from 7 to 6.
    Run(R"lua(
      eq(game:ChangeSymbolFromLibrary(3, 'fresh.png'), true, 'Pic has id 3')
      eq(game:ChangeSymbolFromLibrary(3, 'fresh.wav'), false, 'a sound for an image symbol')
      eq(game:ChangeSymbolFromLibrary(5, 'fresh.png'), false, 'an image for a sound symbol')
      eq(game:ChangeSymbolFromLibrary(1, 'fresh.mp3'), false, 'a sound for a clip symbol')
      eq(game:ChangeSymbolFromLibrary(5, 'fresh.wav'), true)
      eq(game:ChangeSymbolFromLibrary(1, 'notes.txt'), true, 'no file of a kind: acquired only')
      eq(game:ChangeSymbolFromLibrary(99, 'fresh.png'), false, 'no such key')
      eq(game:ChangeSymbolFromLibrary(0, 'fresh.png'), false) eq(game:ChangeSymbolFromLibrary(3), false)
      eq(game:GetSymbolCount(), 7, 'refusals change nothing')
      eq(game:ChangeSymbolFromLibrary(9, 'broken.png'), false, 'failed load')
      eq(game:GetSymbolIdx('PicX'), -1, 'a failed reload takes the symbol out') eq(game:GetSymbolCount(), 6)
    )lua");
    // Three loads: fresh.png for Pic, fresh.wav for Beep, and broken.png. The refusals and
    // notes.txt load nothing.
    ASSERT_EQ(context.loadFileCalls.size(), 3u);
    EXPECT_EQ(context.loadFileCalls[0].type, kelo::kSymbolImage);
    EXPECT_EQ(context.loadFileCalls[1].type, kelo::kSymbolSound);
    EXPECT_EQ(context.loadFileCalls[2].name, "broken.png");
    // Pic was acquired once, by its successful reload.
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic")->acquired, 1);
}

TEST_F(MovieLibrary, SymbolsAddedAtRunTimeAreReachedByTheirNewIds) {
    // Added gets id 10 and the duplicate BoxCopy gets 11, and both are reached by those keys.
    // Deleting position 8 removes Added (zero-based 7), so Third then lands at zero-based 8 and
    // returns 9.
    Run(R"lua(
      eq(game:AddSymbolToLibrary('added.png', 'Added'), 8)
      eq(game:DuplicateSymbol('Box', 'BoxCopy'), true)
      eq(game:ChangeSymbolFromLibrary(10, 'again.png'), true, 'the added image: id 10')
      eq(game:AddSymbolWithKey(11, 'copy'):GetSymbolName(), 'BoxCopy', 'the duplicate: id 11')
      eq(game:DelSymbolFromLibrary(8), true)
      eq(game:AddSymbolToLibrary('third.png', 'Third'), 9)
    )lua");
    // A deleted symbol's id is not given again: a key never names two symbols over time.
    EXPECT_EQ(Named("Third")->record.id, 12u);
    // The loads are added.png, again.png and third.png; DuplicateSymbol loads no file.
    ASSERT_EQ(context.loadFileCalls.size(), 3u);
    EXPECT_EQ(context.loadFileCalls[1].name, "again.png");
}

TEST_F(MovieLibrary, DuplicatesAreIndependentClipSymbols) {
    // Only clip symbols duplicate. Box2 lands at position 7 with Box's 4 frames, and Ball is found
    // by its suffix. The image, the sound, an unknown name and a missing new name are refused, so
    // the count goes 7, 8, 9.
    Run(R"lua(
      eq(game:DuplicateSymbol('Box', 'Box2'), true) eq(game:GetSymbolCount(), 8)
      eq(game:GetSymbolIdx('Box2'), 7)
      local b = game:AddSymbol('Box2', 'b') eq(b:GetTotalFrame(), 4) eq(b:GetSymbolName(), 'Box2')
      eq(game:DuplicateSymbol('Ball', 'Ball2'), true, 'found by path suffix')
      eq(game:DuplicateSymbol('Pic', 'PicCopy'), false, 'image') eq(game:DuplicateSymbol('Beep', 'B2'), false)
      eq(game:DuplicateSymbol('Nope', 'N'), false) eq(game:DuplicateSymbol('Box'), false)
      eq(game:GetSymbolCount(), 9)
    )lua");
    auto* source = NamedAs<kelo::CBaseSymbolMovieClip>("Box");
    auto* copy = NamedAs<kelo::CBaseSymbolMovieClip>("Box2");
    ASSERT_TRUE(source && copy);
    // Different layer pointers show that the copy does not share Box's timeline.
    EXPECT_NE(source->timeline.layers[0], copy->timeline.layers[0]);  // a deep copy
    // Box2, the first symbol added, gets id 10, the first id after the file's own.
    EXPECT_EQ(copy->record.id, 10u);
}

TEST_F(MovieLibrary, ChildSymbolsAreSwappedInTheClipsTimeline) {
    // The swap edits Holder's timeline, so a Holder added afterwards shows Pic2 in inner, while
    // the scene's pic item, placed from the scene, keeps Pic.
    Run(R"lua(
      eq(game:ChangeChildSymbol('Holder', 'Pic', 'Pic2'), true)
      eq(game:AddSymbol('Holder', 'h').inner:GetSymbolName(), 'Pic2')
      eq(game:ChangeChildSymbol('Holder', 'Pic', 'Nope'), false) eq(game:ChangeChildSymbol('Holder'), false)
      eq(game.pic:GetSymbolName(), 'Pic', 'the scenes are not the clip symbol')
    )lua");
}

TEST_F(MovieLibrary, AcquireAndInvalidateByPosition) {
    // Both calls take zero-based positions: 2 is Pic and 7 is past the end. For InvalidateSymbol,
    // nil reads as 0 and so reaches Box.
    Run(R"lua(
      eq(game:AcquireSymbol(2), true) eq(game:AcquireSymbol(7), false) eq(game:AcquireSymbol(-1), false)
      eq(game:InvalidateSymbol(2), true) eq(game:InvalidateSymbol(7), false) eq(game:InvalidateSymbol(nil), true)
    )lua");
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic")->acquired, 1);
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic")->invalidated, 1);
    EXPECT_EQ(NamedAs<kelo::TestMovieClipSymbol>("Box")->invalidated, 1);  // nil reads as position 0
}

TEST_F(MovieLibrary, TimeBudgetAcquiresAtLeastOneSymbolAndLogsEach) {
    context.logLines.clear();
    // Starting at 2 with a budget of 0 still acquires Pic. Starting at 3 with 1000 acquires Pic2,
    // Beep, Holder and PicX, which is 4. Starts outside the list acquire none.
    Run(R"lua(
      eq(game:AcquireSymbolsInTime(2, 0), 1, 'a budget of 0: one symbol')
      eq(game:AcquireSymbolsInTime(3, 1000), 4, 'to the end of the list')
      eq(game:AcquireSymbolsInTime(7, 1000), 0, 'outside the list') eq(game:AcquireSymbolsInTime(-1, 1), 0)
    )lua");
    // One log line per acquired symbol, 1 + 4. The number after the name counts within one call,
    // so PicX, the fourth symbol of the second call, logs 3.
    ASSERT_EQ(context.logLines.size(), 5u);
    EXPECT_EQ(context.logLines[0].rfind("ReloadSymbol:Pic, 0, ", 0), 0u) << context.logLines[0];
    EXPECT_EQ(context.logLines[4].rfind("ReloadSymbol:PicX, 3, ", 0), 0u) << context.logLines[4];
    // Pic2 was acquired once, by the second call.
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic2")->acquired, 1);
}

TEST_F(MovieLibrary, PrefixListsSelectWhatIsReloadedOrInvalidated) {
    // Names starting with Pi or ui/ are selected, which are Pic, Pic2, PicX and ui/Ball; PicX is
    // then excluded, and Box matches neither prefix.
    Run("game:ReloadSymbols('Pi,ui/', 'PicX')");
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic")->acquired, 1);
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic2")->acquired, 1);
    EXPECT_EQ(NamedAs<TestImageSymbol>("PicX")->acquired, 0);
    EXPECT_EQ(NamedAs<kelo::TestMovieClipSymbol>("ui/Ball")->acquired, 1);
    EXPECT_EQ(NamedAs<kelo::TestMovieClipSymbol>("Box")->acquired, 0);
    // Exclusions also match as prefixes: 'Pic' keeps out Pic, Pic2 and PicX as well, which is why
    // PicX stays at 0.
    Run("game:InvalidateSymbols(',,', 'Pic,Box')");  // no pieces: everything not excluded
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic")->invalidated, 0);
    EXPECT_EQ(NamedAs<TestImageSymbol>("PicX")->invalidated, 0);
    EXPECT_EQ(NamedAs<kelo::TestMovieClipSymbol>("Box")->invalidated, 0);
    EXPECT_EQ(NamedAs<kelo::TestMovieClipSymbol>("Holder")->invalidated, 1);
    EXPECT_EQ(NamedAs<kelo::TestSoundSymbol>("Beep")->invalidated, 1);
    // No include list selects everything. A table include and a number exclusion are read
    // leniently, so PicX, excluded earlier, is now acquired.
    Run("game:InvalidateSymbols() game:ReloadSymbols({}, 5)");  // lenient: nothing excluded
    EXPECT_EQ(NamedAs<TestImageSymbol>("Pic")->invalidated, 1);
    EXPECT_EQ(NamedAs<TestImageSymbol>("PicX")->acquired, 1);
}

// A second movie added at run time plays with its own library, and goes with its clip.
TEST_F(MovieLibrary, MovieAddedAtRunTimeHasItsOwnLibraryAndIsReleased) {
    std::vector<uint8_t> bytes;
    std::string error;
    // A second movie with one clip symbol, OnlyHere, and a 2-frame scene whose frame script counts
    // its runs in the global second_ran.
    ASSERT_TRUE(kelo::movie_tool::BuildMovie(R"({
      "header": {"frame_rate": 30, "canvas": [0, 0, 100, 100]},
      "symbols": [{"type": "movieclip", "id": 1, "name": "OnlyHere", "timeline": {"layers": [{"keyframes": [
        {"duration": 3}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 2, "script": "second_ran = (second_ran or 0) + 1"}]}]}]
    })",
                                             &bytes, &error))
        << error;
    dir.Write("second.kelo", std::string(bytes.begin(), bytes.end()));
    // A file named like a movie that holds no movie, for the failing AddMovie below.
    dir.Write("second.kelo.txt", "not a movie at all");
    // The added movie's object shares game's metatable but has its own library both ways: OnlyHere
    // is unknown to game, and Extra added to m is unknown to game. Failed AddMovie calls return
    // nil and add no child to game.
    Run(R"lua(
      m = game:AddMovie('second.kelo', 'm', true)
      eq(getmetatable(m), getmetatable(game), 'a movie object')
      eq(m:GetSymbolCount(), 1) eq(m:GetSymbolNameFromLibrary(0), 'OnlyHere')
      eq(type(m:AddSymbol('OnlyHere', 'x')), 'table') eq(game:AddSymbol('OnlyHere'), nil, 'not in the first movie')
      eq(m:AddSymbolToLibrary('extra.png', 'Extra'), 2) eq(game:GetSymbolIdx('Extra'), -1)
      local children = #game:GetShapeList()
      eq(game:AddMovie('missing.kelo', 'none', false), nil, 'a missing movie file gives nil')
      eq(game:AddMovie('second.kelo.txt', 'none', true), nil, 'so does a file that is no movie')
      eq(game.none, nil) eq(#game:GetShapeList(), children, 'the clip is as before')
    )lua");
    // The native movie item behind the Lua global m.
    auto* m = Item<TreeItemMovie>("m");
    ASSERT_NE(m, nullptr);
    // The handle is kept so the manager entry can be checked after the clip is removed.
    const uint32_t handle = m->movieHandle;
    kelo::CKeloRsrcMgr* movies = kelo::CKeloRsrcMgr::GetInstance();
    ASSERT_NE(movies->Get(handle), nullptr);
    // Two updates cover the added movie's 2-frame scene, so its frame script runs.
    Tick(2);
    Run("eq(second_ran ~= nil, true, 'its frame script ran') m:Remove() eq(game.m, nil)");
    Tick(2);
    // Checked after the two further updates that follow Remove.
    EXPECT_EQ(movies->Get(handle), nullptr);  // the private entry went with the clip
    // The global m still holds the old object, but its methods reach nothing and return nil.
    Run("eq(m:GetSymbolCount(), nil, 'the old object reaches nothing')");

    // A movie inside a clip goes when that clip is cleared away.
    Run("holder = game:CreateEmptyMovieClip('holder') inner = holder:AddMovie('second.kelo', 'inner', true)");
    auto* inner = Item<TreeItemMovie>("inner");
    ASSERT_NE(inner, nullptr);
    const uint32_t innerHandle = inner->movieHandle;
    ASSERT_NE(movies->Get(innerHandle), nullptr);
    // Clearing the holder removes inner with it; after updates, the manager entry of its movie is
    // gone too.
    Run("holder:Clear() eq(holder.inner, nil)");
    Tick(2);
    EXPECT_EQ(movies->Get(innerHandle), nullptr);
}

}  // namespace
