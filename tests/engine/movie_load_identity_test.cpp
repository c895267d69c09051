// A movie loads to the same values whatever file it comes from: a memory buffer whose bytes the movie keeps, any
// other file, a buffer read from the middle. The records stay in the loaded bytes, 4-aligned; what cannot stay is
// copied. Damaged element records fail the load and leave the buffer as usable as before.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base_file.h"
#include "engine/movie_data.h"
#include "tests/support/loaded_movie_text.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_context.h"
#include "tests/engine/built_movie.h"

namespace kelo {
namespace {

using kelo_test::BuiltMovie;

using Bytes = std::vector<uint8_t>;

// Labels whose texts run 1 to 7 bytes with their NUL, so that most records after them lie unaligned in the file.
std::string OddLabels(int count) {
    // Each label gets x = i and a text of i % 7 copies of one letter, so i = 0 gives an empty text
    // (1 byte with its NUL) and i = 3 gives "ddd" (4 bytes); the elements are joined by commas
    // into a JSON array body.
    std::string elements;
    for (int i = 0; i < count; ++i)
        elements += std::string(i ? "," : "") + R"({"type": "label", "x": )" + std::to_string(i) + R"(, "text": ")" +
                    std::string(size_t(i % 7), 'a' + char(i % 26)) + R"("})";
    return elements;
}

// The script is pasted into a JSON string without escaping, so it must hold no quote or backslash;
// the scene has one layer "l" with one keyframe of duration 2.
std::string OneScene(const std::string& elements, const std::string& script = "") {
    return R"({"scenes": [{"layers": [{"name": "l", "keyframes": [{"duration": 2, "script": ")" + script +
           R"(", "elements": [)" + elements + "]}]}]}]}";
}

// One movie to load: what names it in SCOPED_TRACE, and description is the JSON that BuiltMovie
// turns into file bytes.
struct MovieCase {
    const char* what;
    std::string description;
};

std::vector<MovieCase> Movies() {
    return {
        {"every kind of element, texts of odd lengths",
         R"j({"scenes": [{"layers": [{"name": "shapes", "keyframes": [
           {"duration": 3, "tween": 1, "script": "x", "path": [[1, 2], [-3, 4]], "label": "start", "elements": [
             {"type": "label", "name": "a", "text": "a", "font": "serif", "font_size": 12},
             {"type": "rectangle", "x": 1, "width": 8, "height": 5, "fill_color": "0xFF336699"},
             {"type": "label", "text": "abc"},
             {"type": "circle", "radius": 4, "line_color": "0xFFFFFFFF"},
             {"type": "polyline", "points": [[0, 0], [4, 4], [8, 0]]},
             {"type": "line", "end_x": 3, "end_y": 4},
             {"type": "triangle", "x1": 1, "y1": 2, "x2": 3, "y2": 4},
             {"type": "image", "scale_x": 2},
             {"type": "label", "text": "odder"},
             {"type": "object"}]},
           {"duration": 1, "script": "twelve bytes", "elements": [{"type": "circle", "radius": 1}]}]}]}]})j"},
        {"records longer and shorter than their tag's",
         OneScene(R"j({"type": "rectangle", "length": 120, "x": 9},
                   {"type": "circle", "length": 140, "tail": {"hex": "0102030405060708"}, "radius": 2},
                   {"type": "label", "length": 130, "text": "short"},
                   {"type": "label", "length": 100, "x": 3},
                   {"type": "label", "length": 114, "text": "cut in its length of text"},
                   {"type": "circle", "length": 113, "extra": {"hex": "0102030405"}},
                   {"type": "polyline", "length": 138, "tail": {"hex": "aabbccddeeff"}, "points": [[1, 1], [2, 2]]},
                   {"type": "circle", "length": 8})j",
                  "odd")},
        {"label texts lacking their NUL",
         OneScene(R"j({"type": "label", "extra": {"hex": "6869"}}, {"type": "rectangle", "width": 1},
                   {"type": "label", "extra": {"hex": "616263"}}, {"type": "circle", "radius": 3})j")},
        {"more odd texts than the room read before them", OneScene(OddLabels(300), "s")},
        {"run-time fields in the file",
         OneScene(R"j({"type": "image", "texture": 7}, {"type": "object", "lua_state": 9, "registry_ref": 3},
                   {"type": "polyline", "point_count": 99, "points": [[0, 0], [1, 1]]})j")},
        {"clips, sounds and several scenes",
         R"j({"symbols": [
           {"type": "image", "id": 1, "name": "Coin", "file": "coin.png"},
           {"type": "movieclip", "id": 2, "name": "Badge", "timeline": {"layers": [{"name": "l", "keyframes": [
             {"duration": 1, "script": "b", "elements": [
               {"type": "label", "text": "badge"},
               {"type": "polyline", "points": [[0, 0], [4, 4]]},
               {"type": "symbol", "symbol": "Coin"}]}]}]}},
           {"type": "sound", "id": 3, "name": "Ding", "file": "ding.wav"},
           {"type": "font", "id": 4, "name": "Serif", "file": "serif.ttf"}],
           "scenes": [
             {"layers": [{"name": "main", "keyframes": [
               {"duration": 2, "sound": {"symbol": "Ding"}, "script": "trace('a')", "elements": [
                 {"type": "symbol", "name": "badge", "symbol": "Badge", "x": 3},
                 {"type": "label", "text": "Score 100"},
                 {"type": "symbol", "symbol": "Coin"}]}]}]},
             {"layers": [{"name": "second", "keyframes": [{"duration": 1, "elements": [
                 {"type": "label", "text": "od"}, {"type": "symbol", "symbol": "Badge"}]}]}]}]})j"},
    };
}

// The ways a movie's bytes reach the reader.
struct Source {
    // Names the source in SCOPED_TRACE.
    const char* what;
    // Loads the bytes into the movie and returns LoadMovieData's result.
    std::function<bool(const Bytes&, MovieData*)> load;
};

const Source kSources[] = {
    {"a memory buffer",
     [](const Bytes& bytes, MovieData* movie) {
         // The buffer is destroyed when the lambda returns, before the test reads the movie, so
         // the movie must not need the buffer object afterwards.
         zelk::CFileBuffer file;
         file.SetBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
         return LoadMovieData(&file, movie, 0);
     }},
    {"a memory buffer that outlives the movie",
     [](const Bytes& bytes, MovieData* movie) {
         // Static, so one buffer object stays alive past the movie and is pointed at the current
         // bytes on each call.
         static zelk::CFileBuffer file;
         file.SetBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
         return LoadMovieData(&file, movie, 0);
     }},
    {"a memory buffer read from an odd offset",
     [](const Bytes& bytes, MovieData* movie) {
         // Three leading bytes put the movie at an odd offset in the buffer; shifted itself dies
         // on return, so the loaded movie cannot depend on it afterwards.
         Bytes shifted{'a', 'b', 'c'};
         shifted.insert(shifted.end(), bytes.begin(), bytes.end());
         zelk::CFileBuffer file;
         file.SetBuffer(shifted.data(), static_cast<int32_t>(shifted.size()), nullptr);
         // Skips the three prefix bytes, so the reader starts at the movie's first byte.
         file.Seek(3, zelk::kSeekSet);
         return LoadMovieData(&file, movie, 0);
     }},
    {"another file", [](const Bytes& bytes, MovieData* movie) {
         // A file type other than CFileBuffer.
         MemoryFile file(bytes);
         return LoadMovieData(&file, movie, 0);
     }},
};

// context is declared before scope, so it is built first and outlives the ScopedContext that
// points at it for each test.
class MovieLoadIdentity : public ::testing::Test {
protected:
    TestContext context;
    ScopedContext scope{&context};
};

TEST_F(MovieLoadIdentity, EveryFileGivesTheSameMovieWithAlignedRecords) {
    for (const MovieCase& m : Movies()) {
        SCOPED_TRACE(m.what);
        const Bytes bytes = BuiltMovie(m.description);
        // Holds the text of the first source's movie; every later source must match it.
        std::string first;
        for (const Source& source : kSources) {
            SCOPED_TRACE(source.what);
            auto movie = std::make_unique<MovieData>();
            ASSERT_TRUE(source.load(bytes, movie.get()));
            // LoadedMovieText is what gets compared, so two movies count as equal when their texts
            // are equal.
            const std::string text = LoadedMovieText(*movie);
            if (first.empty())
                first = text;
            else
                EXPECT_EQ(text, first);
            // Walks every element holder of every frame in every scene and checks that its
            // record's address is a multiple of 4.
            for (const Timeline* scene : movie->scenes)
                for (const LayerData* layer : scene->layers)
                    for (const FrameData* frame : layer->frames)
                        for (const ElementHolder* h : frame->elements)
                            EXPECT_EQ(reinterpret_cast<uintptr_t>(h->element) % 4, 0u) << "records are 4-aligned";
        }
    }
}

// The buffer goes on reading what follows the movie; a write to it never reaches the movie, nor does a second load
// of the same bytes (which read as the first movie made them), nor the buffer going first.
TEST_F(MovieLoadIdentity, TheMovieKeepsItsBytesWhateverTheBufferDoes) {
    // Uses the first movie case, which has every kind of element.
    const Bytes bytes = BuiltMovie(Movies()[0].description);
    Bytes withTail = bytes;
    // The four tail bytes after the movie let the test check where the load leaves the read
    // position.
    withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
    MovieData reference;
    MemoryFile other(bytes);
    // The reference is loaded from a MemoryFile and fixes the text every later check expects.
    ASSERT_TRUE(LoadMovieData(&other, &reference, 0));
    const std::string expected = LoadedMovieText(reference);

    auto file = std::make_unique<zelk::CFileBuffer>();
    file->SetBuffer(withTail.data(), static_cast<int32_t>(withTail.size()), nullptr);
    MovieData movie;
    ASSERT_TRUE(LoadMovieData(file.get(), &movie, 0));
    // The fifth byte stays zero, so tail is NUL-terminated for EXPECT_STREQ.
    char tail[5] = {};
    // Reading exactly "tail" shows the load consumed the movie's bytes and nothing more.
    EXPECT_EQ(file->Read(tail, 4), 4u);
    EXPECT_STREQ(tail, "tail");

    // A second load of the same bytes; its result is not checked, only that the first movie's text
    // stays unchanged.
    file->Seek(0, zelk::kSeekSet);
    MovieData again;
    LoadMovieData(file.get(), &again, 0);
    EXPECT_EQ(LoadedMovieText(movie), expected);

    file->Seek(0, zelk::kSeekSet);
    // Overwrites the whole buffer, movie and tail alike, with 0xEE.
    const Bytes junk(withTail.size(), 0xEE);
    EXPECT_EQ(file->Write(junk.data(), static_cast<uint32_t>(junk.size())), junk.size());
    EXPECT_EQ(LoadedMovieText(movie), expected);
    file->Seek(0, zelk::kSeekSet);
    Bytes readBack(junk.size());
    // The read-back shows the write did reach the buffer's bytes, while the movie's text above
    // stayed as expected.
    EXPECT_EQ(file->Read(readBack.data(), static_cast<uint32_t>(readBack.size())), junk.size());
    EXPECT_EQ(readBack, junk);

    // Destroys the buffer; the movie must still read the same.
    file.reset();
    EXPECT_EQ(LoadedMovieText(movie), expected);
}

// Byte positions in OneScene's file: header, timeline, layer and keyframe records come first.
constexpr size_t kSceneFrameAt = 52 + 24 + 28, kSceneElementAt = kSceneFrameAt + 76;

// Writes v in host byte order as 4 unaligned bytes at position at; at + 4 must not exceed b's
// size.
void PutField(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

TEST_F(MovieLoadIdentity, DamagedElementRecordsFailTheLoad) {
    // A label of 164 bytes with "abcdefg" and its NUL, then a rectangle, then the script.
    const Bytes good =
        BuiltMovie(OneScene(R"({"type": "label", "text": "abcdefg"}, {"type": "rectangle", "width": 2})", "s"));
    // The label record is 164 bytes and its text "abcdefg" adds 8 with the NUL, so the rectangle
    // starts 172 bytes after the label.
    const size_t label = kSceneElementAt, rectangle = kSceneElementAt + 164 + 8;
    // The damage writes extraBytes at the record's start plus this offset, so the cases rely on
    // the file records having Element's layout.
    const size_t extraAt = offsetof(Element, extraBytes);
    // Each case names a damage and applies it to a copy of the good bytes.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Offsets follow the layout above: the frame's element count sits at kSceneFrameAt + 8, and
    // the rectangle's record is taken as 136 bytes, so size - rectangle - 136 + 1 makes its extra
    // bytes end one byte past the file.
    const Case cases[] = {
        {"an element count beyond the file", [](Bytes& b) { PutField(b, kSceneFrameAt + 8, 1000000); }},
        {"a record length under 8", [&](Bytes& b) { PutField(b, label, 4); }},
        {"an unknown tag", [&](Bytes& b) { PutField(b, label + 4, 0x12345678); }},
        {"a record past the end", [&](Bytes& b) { PutField(b, rectangle, 0x7FFFFFF0); }},
        {"extra bytes past the end", [&](Bytes& b) { PutField(b, label + extraAt, 0xFFFFFFF0); }},
        {"extra bytes one past the end",
         [&](Bytes& b) { PutField(b, rectangle + extraAt, static_cast<uint32_t>(b.size() - rectangle - 136 + 1)); }},
        {"a short record whose extra bytes pass the end",
         [&](Bytes& b) {
             // A length of 120 is shorter than the label's 164 bytes, so the record is short while
             // its extra-bytes field below runs past the end.
             PutField(b, label, 120);
             PutField(b, label + extraAt, 0xFFFFFF00);
         }},
        {"the file cut inside the second record", [&](Bytes& b) { b.resize(rectangle + 100); }},
        {"the file cut inside the first text", [&](Bytes& b) { b.resize(label + 164 + 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so damage never adds up across cases.
        Bytes bad = good;
        c.damage(bad);
        for (const Source& source : kSources) {
            SCOPED_TRACE(source.what);
            MovieData movie;
            // Every source must reject the damaged bytes.
            EXPECT_FALSE(source.load(bad, &movie));
        }
        // The buffer lent its bytes to the failed load; with the movie gone it still reads and writes them.
        zelk::CFileBuffer file;
        // The buffer lends bad's bytes to a load that fails.
        file.SetBuffer(bad.data(), static_cast<int32_t>(bad.size()), nullptr);
        auto movie = std::make_unique<MovieData>();
        EXPECT_FALSE(LoadMovieData(&file, movie.get(), 0));
        // The movie goes first, then the buffer must still write and read its bytes.
        movie.reset();
        file.Seek(0, zelk::kSeekSet);
        // Writing a known word and reading it back at position 0 shows the buffer still works on
        // its own bytes.
        const uint32_t word = 0x01020304;
        EXPECT_EQ(file.Write(&word, 4), 4u);
        file.Seek(0, zelk::kSeekSet);
        uint32_t read = 0;
        EXPECT_EQ(file.Read(&read, 4), 4u);
        EXPECT_EQ(read, word);
    }
    // The undamaged bytes load with both elements, so each failure above comes from its damage
    // alone.
    MovieData movie;
    ASSERT_TRUE(kSources[0].load(good, &movie));
    EXPECT_EQ(movie.scenes[0]->layers[0]->frames[0]->elements.size(), 2u);
}

}  // namespace
}  // namespace kelo
