// Who owns a loaded movie's records. A movie's element records, label texts, polyline points and keyframe bytes go
// with the movie and with nothing else: copies, display items and run-time edits keep storage of their own, a save
// after an edit writes the edit, a failed load gives back what it took, and reloading keeps nothing behind.
//
// Freed engine memory stays addressable (small blocks are pooled), so the sanitizer alone does not see a reader that
// still points into a movie after it went: the tests scribble over freed memory before reading the survivors, and
// measure the live heap around repeated loads.
#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes handed out and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/movie_clip.h"
#include "engine/movie_data.h"
#include "engine/movie_manager.h"
#include "engine/renderer.h"
#include "engine/shape_renderer.h"
#include "engine/symbol.h"
#include "engine/tree_root.h"
#include "engine/tree_shape.h"
#include "script/lua/script_state.h"
#include "tests/script/scene_player.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/engine/built_movie.h"

namespace kelo {
namespace {

using kelo_test::BuiltMovie;

using Bytes = std::vector<uint8_t>;

bool Load(const Bytes& bytes, MovieData* movie) {
    MemoryFile file(bytes);
    return LoadMovieData(&file, movie, 0);
}

Bytes Save(MovieData* movie) {
    MemoryFile out;
    EXPECT_TRUE(SaveMovieData(&out, movie));
    return out.bytes;
}

Bytes SaveTimelineBytes(MovieData* movie, Timeline* timeline) {
    MemoryFile out;
    EXPECT_TRUE(SaveTimeline(movie, &out, timeline));
    return out.bytes;
}

// How a holder keeps a label's text and a polyline's points: the one place to follow if that representation changes.
std::string TextOf(const ElementHolder* h) {
    if (h->extra.empty()) return std::string();
    const char* text = reinterpret_cast<const char*>(h->extra.data());
    return std::string(text, strnlen(text, h->extra.size()));
}

void PutText(ElementHolder* h, const std::string& text) {
    h->extra.assign(text.begin(), text.end());
    h->extra.push_back(0);
    h->element->extraBytes = static_cast<uint32_t>(h->extra.size());
}

std::vector<Point> PointsOf(const ElementHolder* h) {
    const uint32_t count = static_cast<const ElementPolyline*>(h->element)->pointCount;
    EXPECT_LE(size_t(count) * sizeof(Point), h->extra.size());
    std::vector<Point> points(std::min<size_t>(count, h->extra.size() / sizeof(Point)));
    if (!points.empty()) std::memcpy(points.data(), h->extra.data(), points.size() * sizeof(Point));
    return points;
}

void PutPoints(ElementHolder* h, const std::vector<Point>& points) {
    h->extra.resize(points.size() * sizeof(Point));
    if (!points.empty()) std::memcpy(h->extra.data(), points.data(), h->extra.size());
    h->element->extraBytes = static_cast<uint32_t>(h->extra.size());
    static_cast<ElementPolyline*>(h->element)->pointCount = static_cast<uint32_t>(points.size());
}

bool SamePoints(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// n points on a zigzag, distinct enough that a shifted or cut copy differs.
std::vector<Point> Zigzag(size_t n, float scale) {
    std::vector<Point> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = Point{scale * float(i), float(i % 2) * scale + 0.25f};
    return points;
}

std::string PointsJson(const std::vector<Point>& points) {
    std::string json = "[";
    char item[64];
    for (size_t i = 0; i < points.size(); ++i) {
        std::snprintf(item, sizeof item, "%s[%.9g, %.9g]", i ? ", " : "", points[i].x, points[i].y);
        json += item;
    }
    return json + "]";
}

// The movie of most tests. The clip symbol "Card" and scene 1 show labels, polylines and other shapes but nothing that
// refers to a symbol, so copies of their timelines stand alone; scene 0 places Card twice, an image symbol, a note
// and a trail, and starts a sound. Keyframes carry labels, paths and scripts.
std::string CardMovie(const std::string& cardText, const std::vector<Point>& cardPoints, const std::string& noteText,
                      const std::vector<Point>& trailPoints) {
    return R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "name": "Card", "timeline": {"layers": [{"name": "face", "keyframes": [
      {"duration": 3, "label": "open", "script": "card_ran = (card_ran or 0) + 1", "elements": [
        {"type": "label", "name": "title", "text": ")" +
           cardText + R"(", "width": 120, "height": 20, "font_size": 14, "font": "Sans"},
        {"type": "polyline", "name": "band", "line_color": "0xFF00FF00", "points": )" +
           PointsJson(cardPoints) + R"(},
        {"type": "rectangle", "name": "back", "width": 30, "height": 10}]},
      {"duration": 2, "tween": 2, "path": [[1, 1], [2, -2]], "elements": [
        {"type": "circle", "name": "dot", "radius": 3}]}]}]}},
    {"type": "image", "name": "Pic", "file": "pic.png"},
    {"type": "sound", "name": "Beep", "file": "beep.wav"}],
  "scenes": [
    {"layers": [
      {"name": "top", "keyframes": [
        {"duration": 4, "label": "start", "sound": {"symbol": "Beep", "loop": 1, "volume": 0.5}, "elements": [
          {"type": "symbol", "symbol": "Card", "name": "a"},
          {"type": "symbol", "symbol": "Card", "name": "b", "x": 150},
          {"type": "symbol", "symbol": "Pic", "name": "pic", "y": 100}]},
        {"duration": 1}]},
      {"name": "shapes", "keyframes": [
        {"duration": 4, "elements": [
          {"type": "label", "name": "note", "text": ")" +
           noteText + R"(", "width": 80, "height": 16, "font_size": 10},
          {"type": "polyline", "name": "trail", "points": )" +
           PointsJson(trailPoints) + R"(}]},
        {"duration": 1}]}]},
    {"layers": [{"name": "plain", "keyframes": [
      {"duration": 4, "tween": 2, "ease": -30, "path": [[1, 2], [-3, 4], [32767, -32768]],
       "script": "plain_ran = true", "elements": [
        {"type": "label", "name": "caption", "text": ")" +
           noteText + R"(", "width": 50, "height": 12},
        {"type": "polyline", "name": "edge", "points": )" +
           PointsJson(trailPoints) + R"(},
        {"type": "line", "name": "rule", "end_x": 40, "end_y": -8},
        {"type": "triangle", "x1": 5, "y1": 6, "x2": 7, "y2": 8, "fill_color": "0x80123456"},
        {"type": "image", "name": "img"}]},
      {"duration": 2, "label": "rest", "script": "rest_ran = true"}]}]}]
})";
}

const std::string kCardText = "Card title";
const std::string kNoteText = "Note";
const std::vector<Point> kCardPoints = Zigzag(4, 10.0f);
const std::vector<Point> kTrailPoints = Zigzag(3, 7.0f);

std::string PlainCardMovie() { return CardMovie(kCardText, kCardPoints, kNoteText, kTrailPoints); }

// A symbol read from a file, appended to the movie's table under its file's name.
template <class S>
S* AddFileSymbol(MovieData* movie, S* symbol, uint32_t id, const char* file) {
    symbol->record.type = symbol->GetType();
    symbol->record.id = id;
    std::snprintf(symbol->record.name, sizeof symbol->record.name, "%s", file);
    symbol->fileName = file;
    movie->symbols.push_back(symbol);
    return symbol;
}

// Records of a loaded Card movie.
CBaseSymbolMovieClip* CardSymbol(MovieData& movie) { return dynamic_cast<CBaseSymbolMovieClip*>(movie.symbols[0]); }
ElementHolder* CardElement(MovieData& movie, size_t i) {
    return CardSymbol(movie)->timeline.layers[0]->frames[0]->elements[i];
}
ElementHolder* SceneElement(MovieData& movie, size_t scene, size_t layer, size_t i) {
    return movie.scenes[scene]->layers[layer]->frames[0]->elements[i];
}

// Bytes the heap holds now: the sanitizer's count in a sanitizer build, else glibc's.
size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // large blocks are mapped on their own
#endif
}

// Heap bytes gained over `rounds` runs of the body, after `warmup` runs that let pools and caches reach their size.
// Engine blocks come from pools that grow by 16 KB chunks, so a leak shows only after enough rounds.
template <class F>
long HeapGrowth(int warmup, int rounds, F body) {
    for (int i = 0; i < warmup; ++i) body();
    const size_t before = LiveHeapBytes();
    for (int i = 0; i < rounds; ++i) body();
    return long(LiveHeapBytes()) - long(before);
}

// Takes freed memory back with a pattern (engine blocks of every pool size, heap blocks of many sizes), so that a
// reader still pointing at memory a movie gave back sees garbage rather than the old values.
void Scribble() {
    std::vector<void*> engine, heap;
    // Largest first: the blocks a movie freed last are handed out first, and should be written to their end.
    for (size_t size = kEngineSmallBlockMax; size >= 8; size -= 8) {
        for (int i = 0; i < 64; ++i) {
            void* p = EngineAlloc(size);
            std::memset(p, 0xDB, size);
            engine.push_back(p);
        }
    }
    for (size_t size = 700; size <= (size_t(1) << 17); size += size / 3) {
        for (int i = 0; i < 8; ++i) {
            void* p = std::malloc(size);
            std::memset(p, 0xDB, size);
            heap.push_back(p);
        }
    }
    for (void* p : engine) EngineFree(p);
    for (void* p : heap) std::free(p);
}

// ---- Drawing that reads what it draws.

// What one draw of a shape read from its element.
struct DrawnShape {
    std::string name;
    uint32_t tag = 0;
    std::string text;           // labels
    std::vector<Point> points;  // polylines
};

std::vector<DrawnShape>* g_drawn = nullptr;
volatile uint32_t g_readSum = 0;

// Reads the whole record and its extra bytes on every update and draw, as the platform's renderers do.
class ReadingRenderer : public IShapeRenderer {
public:
    void Release() override { delete this; }
    Rect GetBounds(ElementHolder*) override { return Rect{0, 0, 64, 64}; }
    void Update(ElementHolder* holder) override { Read(holder); }
    void Reset() override {}
    void Render(const RenderState&, const RenderState&, ElementHolder* holder, IRenderer*, int32_t, int32_t) override {
        DrawnShape d = Read(holder);
        if (g_drawn) g_drawn->push_back(d);
    }

private:
    static DrawnShape Read(ElementHolder* holder) {
        DrawnShape d;
        const Element* e = holder->element;
        // Every byte of the record, where the compiler cannot drop the reads.
        const auto* bytes = reinterpret_cast<const uint8_t*>(e);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < e->length; ++i) sum = sum * 31 + bytes[i];
        g_readSum = g_readSum + sum;
        d.name.assign(e->name, strnlen(e->name, sizeof e->name));
        d.tag = e->tag;
        if (e->tag == kTagLabel) d.text = TextOf(holder);
        if (e->tag == kTagPolyline) d.points = PointsOf(holder);
        return d;
    }
};

class ReadingContext : public TestContext {
public:
    IShapeRenderer* NewShapeRenderer(ElementHolder*) override { return new ReadingRenderer; }
};

class NullMovieRenderer : public IRenderer {
public:
    bool PushClipRect(const Rect&, bool) override { return true; }
    void PopClipRect() override {}
    void BeginFrame() override {}
    void EndFrame() override {}
};

// The texts drawn for labels of that instance name, in drawing order.
std::vector<std::string> DrawnTexts(const std::vector<DrawnShape>& drawn, const std::string& name) {
    std::vector<std::string> texts;
    for (const DrawnShape& d : drawn)
        if (d.tag == kTagLabel && d.name == name) texts.push_back(d.text);
    return texts;
}

// ---- Data-level tests.

class RecordOwnership : public ::testing::Test {
protected:
    void SetUp() override {
        L = CreateScriptState();
        rootHolder.element = NewElement(kTagSymbol);
        root = new TreeItemRoot(&rootHolder, L);
        g_drawn = &drawn;
    }
    void TearDown() override {
        g_drawn = nullptr;
        delete root;
        CloseLuaState(L);
    }

    // Items of every non-symbol element of the timeline, each drawn once; the items are deleted again.
    void DrawTimeline(Timeline* timeline) {
        NullMovieRenderer renderer;
        for (LayerData* layer : timeline->layers) {
            for (FrameData* frame : layer->frames) {
                for (ElementHolder* h : frame->elements) {
                    if (h->element->tag == kTagSymbol) continue;
                    std::unique_ptr<TreeItemShape> item(NewShapeItem(root, root, h));
                    ASSERT_NE(item, nullptr);
                    item->Render(0, &renderer, Rect{-1000, -1000, 4000, 4000});
                }
            }
        }
    }

    ReadingContext context;
    ScopedContext scope{&context};
    lua_State* L = nullptr;
    ElementHolder rootHolder;
    TreeItemRoot* root = nullptr;
    std::vector<DrawnShape> drawn;
};

// Save of a load gives the file back, again after a second round, and saving twice gives the same bytes.
TEST_F(RecordOwnership, SaveOfLoadGivesTheFileBack) {
    std::string longText(3000, 'w');
    longText += " \xC3\xBC\xE2\x82\xAC end";  // UTF-8 at the end of a long text
    const struct {
        const char* what;
        std::string description;
    } cases[] = {
        {"the Card movie", PlainCardMovie()},
        {"long texts and many points", CardMovie(longText, Zigzag(1500, 0.5f), "\xC3\xA9t\xC3\xA9", Zigzag(777, 2))},
        {"empty texts and no points", CardMovie("", {}, "", {})},
        {"one point, one letter", CardMovie("x", Zigzag(1, 1), "y", Zigzag(1, 3))},
        {"header only", R"({"header": {"frame_rate": 12, "background": "0x010203"}})"},
        {"symbols without scenes", R"({"symbols": [{"type": "font", "name": "F", "file": "f.ttf"},
            {"type": "movieclip", "name": "Nest", "timeline": {"layers": [{"keyframes": [{"elements": [
              {"type": "symbol", "symbol": "Inner", "name": "in"}]}]}]}},
            {"type": "movieclip", "name": "Inner", "timeline": {"layers": [{"keyframes": [
              {"script": "x = 1", "elements": [{"type": "object"}, {"type": "image"}]}]}]}}]})"},
        {"every kind in one keyframe", R"j({"symbols": [{"type": "image", "name": "P", "file": "p.png"}],
          "scenes": [{"layers": [{"keyframes": [{"duration": 2, "path": [[0, 1]], "script": "s()", "elements": [
            {"type": "circle", "radius": 2}, {"type": "label", "text": "t"}, {"type": "line", "end_x": 1},
            {"type": "symbol", "symbol": "P"}, {"type": "triangle", "x2": 3}, {"type": "rectangle", "width": 4},
            {"type": "image"}, {"type": "polyline", "points": [[1, 2], [3, 4], [5, 6]]}, {"type": "object"}]}]},
            {"keyframes": [{"duration": 1}, {"duration": 1, "label": "second"}]}]}, {"layers": []}]})j"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = BuiltMovie(c.description);
        ASSERT_FALSE(file.empty());
        MovieData movie;
        ASSERT_TRUE(Load(file, &movie));
        EXPECT_EQ(Save(&movie), file);
        EXPECT_EQ(Save(&movie), file) << "a save changed what it saved";
        MovieData again;
        ASSERT_TRUE(Load(Save(&movie), &again));
        EXPECT_EQ(Save(&again), file);
    }
}

// Every byte of every kind of element record, and of keyframe, layer and timeline records, is read as written,
// wherever the record falls in the file: texts, paths and scripts of odd lengths put the records after them at every
// alignment. Only the run-time fields (an image's texture, an object's Lua value) are cleared, and symbol ids
// become their symbols.
TEST_F(RecordOwnership, LoadedRecordsHoldEveryWrittenByte) {
    const uint32_t tags[] = {kTagCircle,    kTagLabel, kTagLine,     kTagSymbol, kTagTriangle,
                             kTagRectangle, kTagImage, kTagPolyline, kTagObject};
    const size_t textLengths[] = {0, 1, 2, 3, 6, 700};
    MovieData source;
    auto* picture = AddFileSymbol(&source, static_cast<TestImageSymbol*>(context.NewImageSymbol()), 42, "p.png");
    auto* scene = new Timeline;
    source.scenes.push_back(scene);
    scene->layers.push_back(new LayerData);
    auto* frame = new FrameData;
    scene->layers[0]->frames.push_back(frame);

    std::vector<std::vector<uint8_t>> expected;  // each record as it must read back
    int seed = 0;
    for (size_t textLength : textLengths) {
        for (uint32_t tag : tags) {
            auto* h = new ElementHolder;
            h->element = NewElement(tag);
            frame->elements.push_back(h);
            Element* e = h->element;
            auto* bytes = reinterpret_cast<uint8_t*>(e);
            ++seed;
            for (size_t i = 8; i < e->length; ++i) bytes[i] = uint8_t(i * 131 + seed * 17 + 1);
            // Names: text to the last byte of the field.
            for (size_t i = 0; i + 1 < sizeof e->name; ++i) e->name[i] = char('a' + (i + seed) % 26);
            e->name[sizeof e->name - 1] = 0;
            e->extraBytes = 0;
            if (tag == kTagLabel) {
                auto* label = static_cast<ElementLabel*>(e);
                for (size_t i = 0; i + 1 < sizeof label->fontName; ++i)
                    label->fontName[i] = char('A' + (i + seed) % 26);
                label->fontName[sizeof label->fontName - 1] = 0;
                std::string text(textLength, ' ');
                for (size_t i = 0; i < textLength; ++i) text[i] = char('0' + (i + seed) % 10);
                PutText(h, text);
            } else if (tag == kTagPolyline) {
                PutPoints(h, Zigzag(textLength, 1.5f + float(seed)));
            } else if (tag == kTagSymbol) {
                static_cast<ElementSymbol*>(e)->symbol = picture;
            }
            std::vector<uint8_t> want(bytes, bytes + e->length);
            if (tag == kTagImage) std::memset(want.data() + 116, 0, 8);
            if (tag == kTagObject) std::memset(want.data() + 116, 0, 12);
            expected.push_back(want);
        }
    }
    // A second layer of keyframes without elements, each with a path and a script of its own length.
    auto* beep = AddFileSymbol(&source, static_cast<TestSoundSymbol*>(context.NewSoundSymbol()), 43, "b.wav");
    auto* layer = new LayerData;
    scene->layers.push_back(layer);
    auto pattern = [](void* at, size_t n, int seed) {
        for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(at)[i] = uint8_t(i * 97 + size_t(seed) * 29 + 3);
    };
    pattern(&scene->record, sizeof scene->record, 1);
    scene->record.length = sizeof scene->record;
    pattern(&layer->record, sizeof layer->record, 2);
    layer->record.length = sizeof layer->record;
    layer->record.name[sizeof layer->record.name - 1] = 0;
    const size_t pathEntries[] = {0, 1, 3, 100};
    const size_t scriptLengths[] = {0, 1, 7, 3001};
    std::vector<KeyframeRecord> expectedFrames;
    for (size_t k = 0; k < 4; ++k) {
        auto* f = new FrameData;
        layer->frames.push_back(f);
        pattern(&f->record, sizeof f->record, int(k) + 10);
        f->record.length = sizeof f->record;
        f->record.sound.length = sizeof f->record.sound;
        f->record.sound.sound = k % 2 ? beep : nullptr;
        f->record.label[sizeof f->record.label - 1] = 0;
        f->path.resize(pathEntries[k] * sizeof(PathEntry));
        pattern(f->path.data(), f->path.size(), int(k));
        f->script.assign(scriptLengths[k], 'a');
        pattern(&f->script[0], f->script.size(), int(k) + 5);
        f->record.elementCount = 0;
        f->record.pathBytes = uint32_t(f->path.size());
        f->record.scriptBytes = uint32_t(f->script.size());
        expectedFrames.push_back(f->record);
    }
    layer->record.keyframeCount = 4;
    scene->record.layerCount = 2;
    const Bytes file = Save(&source);

    MovieData movie;
    ASSERT_TRUE(Load(file, &movie));
    ASSERT_EQ(movie.scenes.size(), 1u);
    ASSERT_EQ(movie.scenes[0]->layers.size(), 2u);
    EXPECT_EQ(std::memcmp(&movie.scenes[0]->record, &scene->record, sizeof scene->record), 0);
    const LayerData* loadedLayer = movie.scenes[0]->layers[1];
    EXPECT_EQ(std::memcmp(&loadedLayer->record, &layer->record, sizeof layer->record), 0);
    ASSERT_EQ(loadedLayer->frames.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "keyframe " << k);
        const FrameData* f = loadedLayer->frames[k];
        KeyframeRecord got = f->record, want = expectedFrames[k];
        ISymbol* sound = got.sound.sound;  // packed: read by value
        EXPECT_EQ(sound, k % 2 ? movie.symbols[1] : nullptr);
        got.sound.soundId = want.sound.soundId = 0;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
        EXPECT_EQ(f->path, layer->frames[k]->path);
        EXPECT_EQ(f->script, layer->frames[k]->script);
    }
    const FrameData* loaded = movie.scenes[0]->layers[0]->frames[0];
    ASSERT_EQ(loaded->elements.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const ElementHolder* h = loaded->elements[k];
        const ElementHolder* s = frame->elements[k];
        const uint32_t tag = s->element->tag;
        SCOPED_TRACE(testing::Message() << "element " << k << " tag " << std::hex << tag);
        ASSERT_NE(h->element, nullptr);
        ASSERT_EQ(h->element->length, expected[k].size());
        std::vector<uint8_t> got(reinterpret_cast<const uint8_t*>(h->element),
                                 reinterpret_cast<const uint8_t*>(h->element) + h->element->length);
        std::vector<uint8_t> want = expected[k];
        if (tag == kTagSymbol) {
            ISymbol* placed = static_cast<const ElementSymbol*>(h->element)->symbol;
            EXPECT_EQ(placed, movie.symbols[0]);
            std::memset(got.data() + 116, 0, 8);
            std::memset(want.data() + 116, 0, 8);
        }
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "byte " << i;
        EXPECT_EQ(h->extra, s->extra);
    }
}

// Copies of a movie's timelines and elements are whole on their own: after the movie is gone (and its memory taken
// back) they read, draw, save and copy again as they were.
TEST_F(RecordOwnership, CopiesOutliveTheMovieTheyCameFrom) {
    std::string longText(900, 'L');
    const Bytes file = BuiltMovie(CardMovie(longText, Zigzag(300, 1), "short", Zigzag(5, 2)));
    Timeline cardCopy, sceneCopy;
    ElementHolder labelCopy, polylineCopy, rectangleCopy;
    Bytes cardBytes, sceneBytes;
    {
        auto movie = std::make_unique<MovieData>();
        ASSERT_TRUE(Load(file, movie.get()));
        ASSERT_TRUE(CopyTimeline(&CardSymbol(*movie)->timeline, &cardCopy));
        ASSERT_TRUE(CopyTimeline(movie->scenes[1], &sceneCopy));
        labelCopy.element = NewElement(kTagCircle);  // replaced by the copy
        CopyElement(&labelCopy, CardElement(*movie, 0));
        CopyElement(&polylineCopy, CardElement(*movie, 1));
        CopyElement(&rectangleCopy, CardElement(*movie, 2));
        cardBytes = SaveTimelineBytes(movie.get(), &CardSymbol(*movie)->timeline);
        sceneBytes = SaveTimelineBytes(movie.get(), movie->scenes[1]);
        DestroyMovieData(movie.get());
    }
    Scribble();

    EXPECT_EQ(TextOf(&labelCopy), longText);
    EXPECT_STREQ(labelCopy.element->name, "title");
    EXPECT_EQ(static_cast<ElementLabel*>(labelCopy.element)->fontSize, 14);
    EXPECT_TRUE(SamePoints(PointsOf(&polylineCopy), Zigzag(300, 1)));
    EXPECT_EQ(static_cast<ElementRectangle*>(rectangleCopy.element)->width, 30.0f);
    EXPECT_EQ(cardCopy.layers[0]->frames[0]->script, "card_ran = (card_ran or 0) + 1");
    EXPECT_EQ(sceneCopy.layers[0]->frames[0]->path.size(), 3 * sizeof(PathEntry));

    MovieData none;
    EXPECT_EQ(SaveTimelineBytes(&none, &cardCopy), cardBytes);
    EXPECT_EQ(SaveTimelineBytes(&none, &sceneCopy), sceneBytes);
    Timeline second;
    ASSERT_TRUE(CopyTimeline(&sceneCopy, &second));
    EXPECT_EQ(SaveTimelineBytes(&none, &second), sceneBytes);

    DrawTimeline(&cardCopy);
    DrawTimeline(&sceneCopy);
    EXPECT_EQ(DrawnTexts(drawn, "title"), std::vector<std::string>{longText});
    EXPECT_EQ(DrawnTexts(drawn, "caption"), std::vector<std::string>{"short"});
    size_t polylines = 0;
    for (const DrawnShape& d : drawn) {
        if (d.tag != kTagPolyline) continue;
        ++polylines;
        EXPECT_TRUE(SamePoints(d.points, d.name == "band" ? Zigzag(300, 1) : Zigzag(5, 2))) << d.name;
    }
    EXPECT_EQ(polylines, 2u);
}

// Records of a loaded movie replaced, removed and added through the API belong to the movie like the others: the
// movie saves them, and goes with them, whichever of its records they replaced.
TEST_F(RecordOwnership, RecordsReplacedInALoadedMovieSaveAndGoWithIt) {
    const char* original = R"({
      "symbols": [{"type": "movieclip", "name": "Card", "timeline": {"layers": [{"keyframes": [{"elements": [
        {"type": "label", "name": "title", "text": "Card"},
        {"type": "polyline", "name": "band", "points": [[1, 1], [2, 2]]}]}]}]}}],
      "scenes": [
        {"layers": [{"keyframes": [{"duration": 3, "elements": [
          {"type": "label", "name": "l", "text": "first"},
          {"type": "polyline", "name": "p", "points": [[0, 0], [5, 5], [9, 1]]},
          {"type": "rectangle", "name": "r", "width": 5}]}]}]},
        {"layers": [{"keyframes": [{"duration": 2, "elements": [{"type": "circle", "name": "c", "radius": 4}]}]}]}]
    })";
    // After: scene 0's label became a circle, its rectangle went and a label was added; scene 1 holds a copy of
    // Card's timeline as it was; Card's label became a copy of scene 0's polyline.
    const char* edited = R"({
      "symbols": [{"type": "movieclip", "name": "Card", "timeline": {"layers": [{"keyframes": [{"elements": [
        {"type": "polyline", "name": "p", "points": [[0, 0], [5, 5], [9, 1]]},
        {"type": "polyline", "name": "band", "points": [[1, 1], [2, 2]]}]}]}]}}],
      "scenes": [
        {"layers": [{"keyframes": [{"duration": 3, "elements": [
          {"type": "circle", "name": "swapped", "radius": 7},
          {"type": "polyline", "name": "p", "points": [[0, 0], [5, 5], [9, 1]]},
          {"type": "label", "name": "added", "text": "added at run time"}]}]}]},
        {"layers": [{"keyframes": [{"elements": [
          {"type": "label", "name": "title", "text": "Card"},
          {"type": "polyline", "name": "band", "points": [[1, 1], [2, 2]]}]}]}]}]
    })";
    const Bytes want = BuiltMovie(edited);
    Bytes saved;
    {
        MovieData movie;
        ASSERT_TRUE(Load(BuiltMovie(original), &movie));
        FrameData* frame = movie.scenes[0]->layers[0]->frames[0];
        ElementHolder circle;
        circle.element = NewElement(kTagCircle);
        static_cast<ElementCircle*>(circle.element)->radius = 7;
        std::strcpy(circle.element->name, "swapped");
        CopyElement(frame->elements[0], &circle);

        delete frame->elements[2];
        frame->elements.pop_back();
        auto* added = new ElementHolder;
        added->element = NewElement(kTagLabel);
        std::strcpy(added->element->name, "added");
        PutText(added, "added at run time");
        frame->elements.push_back(added);

        DestroyTimeline(movie.scenes[1]);
        ASSERT_TRUE(CopyTimeline(&CardSymbol(movie)->timeline, movie.scenes[1]));
        CopyElement(CardElement(movie, 0), frame->elements[1]);
        saved = Save(&movie);
        EXPECT_EQ(saved, want);
    }
    Scribble();
    MovieData back;
    ASSERT_TRUE(Load(saved, &back));
    EXPECT_EQ(Save(&back), want);
}

// A label's text and a polyline's points changed in a loaded movie, longer or shorter than they were: the save
// writes them, the movie read back holds them, and records next to them and another load of the file keep theirs.
TEST_F(RecordOwnership, ChangedTextsAndPointsSaveAndStayInTheirMovie) {
    std::string longText(5000, 'x');
    longText += "\xC3\xBC";
    const struct {
        const char* what;
        std::string cardText, noteText;
        std::vector<Point> cardPoints, trailPoints;
    } cases[] = {
        {"longer, more", longText, "a note far longer than the four letters it had", Zigzag(2000, 0.5f), Zigzag(64, 3)},
        {"shorter, fewer", "C", "N", Zigzag(1, 9), Zigzag(2, 9)},
        {"empty, none", "", "", {}, {}},
        {"same lengths, other bytes", "Card TITLE", "Nope", Zigzag(4, 11), Zigzag(3, 8)},
    };
    const Bytes file = BuiltMovie(PlainCardMovie());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes want = BuiltMovie(CardMovie(c.cardText, c.cardPoints, c.noteText, c.trailPoints));
        MovieData other;
        ASSERT_TRUE(Load(file, &other));
        Bytes saved;
        {
            MovieData movie;
            ASSERT_TRUE(Load(file, &movie));
            PutText(CardElement(movie, 0), c.cardText);
            PutPoints(CardElement(movie, 1), c.cardPoints);
            PutText(SceneElement(movie, 0, 1, 0), c.noteText);
            PutPoints(SceneElement(movie, 0, 1, 1), c.trailPoints);
            // Scene 1 shows the same note and trail; change it twice, back to where it was.
            PutText(SceneElement(movie, 1, 0, 0), longText);
            PutText(SceneElement(movie, 1, 0, 0), c.noteText);
            PutPoints(SceneElement(movie, 1, 0, 1), Zigzag(5000, 1));
            PutPoints(SceneElement(movie, 1, 0, 1), c.trailPoints);
            saved = Save(&movie);
            EXPECT_EQ(saved, want);
        }
        Scribble();
        MovieData back;
        ASSERT_TRUE(Load(saved, &back));
        EXPECT_EQ(TextOf(CardElement(back, 0)), c.cardText);
        EXPECT_TRUE(SamePoints(PointsOf(CardElement(back, 1)), c.cardPoints));
        EXPECT_EQ(TextOf(SceneElement(back, 0, 1, 0)), c.noteText);
        EXPECT_TRUE(SamePoints(PointsOf(SceneElement(back, 0, 1, 1)), c.trailPoints));
        EXPECT_EQ(Save(&back), want);
        EXPECT_EQ(Save(&other), file) << "another load of the file changed";
        EXPECT_EQ(TextOf(CardElement(other, 0)), kCardText);
    }
}

// Display items copy what they show: a change to one item leaves the movie, the other instances and new items
// alone, a clone takes the change, and every item outlives the movie it was built from.
TEST_F(RecordOwnership, ItemsChangeTheirOwnCopies) {
    const Bytes file = BuiltMovie(PlainCardMovie());
    auto movie = std::make_unique<MovieData>();
    ASSERT_TRUE(Load(file, movie.get()));
    ElementHolder* title = CardElement(*movie, 0);
    ElementHolder* band = CardElement(*movie, 1);
    TreeItemShapeLabel a(root, root, title), b(root, root, title);
    TreeItemShapePolyLine pa(root, root, band), pb(root, root, band);

    const std::string longText(4000, 'z');
    a.SetText(longText.c_str());
    PutPoints(&pa.working, Zigzag(900, 2));
    EXPECT_EQ(TextOf(&b.working), kCardText);
    EXPECT_TRUE(SamePoints(PointsOf(&pb.working), kCardPoints));
    EXPECT_EQ(TextOf(title), kCardText);
    EXPECT_TRUE(SamePoints(PointsOf(band), kCardPoints));
    std::unique_ptr<TreeItemShape> clone(a.Clone());
    std::unique_ptr<TreeItemShape> fresh(NewShapeItem(root, root, title));
    EXPECT_EQ(TextOf(&clone->working), longText);
    EXPECT_EQ(TextOf(&fresh->working), kCardText);
    EXPECT_EQ(Save(movie.get()), file);

    a.SetText("y");  // shorter than the movie's text
    PutPoints(&pa.working, Zigzag(1, 2));
    std::unique_ptr<TreeItemShape> polylineClone(pa.Clone());
    EXPECT_EQ(Save(movie.get()), file);

    movie.reset();
    Scribble();
    EXPECT_EQ(TextOf(&a.working), "y");
    EXPECT_EQ(TextOf(&a.original), kCardText);
    EXPECT_EQ(TextOf(&clone->working), longText);
    EXPECT_TRUE(SamePoints(PointsOf(&polylineClone->working), Zigzag(1, 2)));
    EXPECT_TRUE(SamePoints(PointsOf(&pb.original), kCardPoints));
    NullMovieRenderer renderer;
    for (TreeItemShape* item : {static_cast<TreeItemShape*>(&a), static_cast<TreeItemShape*>(&b), clone.get(),
                                fresh.get(), static_cast<TreeItemShape*>(&pa), polylineClone.get()}) {
        item->Render(0, &renderer, Rect{-1000, -1000, 4000, 4000});
    }
    EXPECT_EQ(DrawnTexts(drawn, "title"), (std::vector<std::string>{"y", kCardText, longText, kCardText}));
    a.Event(kEventLeave, 0, 0.0);  // leaving restores the working copy from the item's own original
    EXPECT_EQ(TextOf(&a.working), kCardText);
}

// Cut short anywhere, a load fails and leaves data that reads consistently and goes without leaking; the same data
// then loads the whole file as if fresh.
TEST_F(RecordOwnership, TruncatedMoviesCleanUp) {
    const Bytes file = BuiltMovie(CardMovie(std::string(1200, 'T'), Zigzag(200, 1), "note", Zigzag(40, 1)));
    MovieData movie;
    auto cutAt = [&](size_t n) {
        MemoryFile cut(Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)));
        EXPECT_FALSE(LoadMovieData(&cut, &movie, 0)) << "cut at " << n;
        // What was read so far is there to read; what was not is null.
        size_t bytes = 0;
        for (Timeline* scene : movie.scenes) {
            if (!scene) continue;
            for (LayerData* layer : scene->layers) {
                if (!layer) continue;
                for (FrameData* frame : layer->frames) {
                    if (!frame) continue;
                    bytes += frame->script.size() + frame->path.size();
                    for (ElementHolder* h : frame->elements)
                        if (h && h->element) bytes += h->element->length + h->extra.size();
                }
            }
        }
        DestroyMovieData(&movie);
        return bytes;
    };
    size_t seen = 0;
    const long growth = HeapGrowth(1, 1, [&] {
        context.loadFileCalls.clear();  // keeps its capacity: the symbols' loads are recorded there
        context.logLines.clear();
        for (size_t n = 0; n < file.size(); ++n) seen += cutAt(n);
    });
    EXPECT_GT(seen, 0u);
    EXPECT_LE(growth, 16 * 1024) << "failed loads kept memory";
    ASSERT_TRUE(Load(file, &movie));
    EXPECT_EQ(Save(&movie), file);
    EXPECT_EQ(TextOf(CardElement(movie, 0)), std::string(1200, 'T'));

    // Through the movie manager: the damaged movie's partial data goes with its entry.
    kelo_test::TempDir dir;
    context.resourceDir = dir.path();
    std::vector<std::string> names;
    for (size_t n = 1; n < file.size(); n += 61) {
        names.push_back("cut" + std::to_string(n) + ".kelo");
        dir.Write(names.back(), std::string(file.begin(), file.begin() + std::ptrdiff_t(n)));
    }
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    EXPECT_LE(HeapGrowth(1, 3,
                         [&] {
                             context.loadFileCalls.clear();
                             context.logLines.clear();
                             for (const std::string& name : names) {
                                 MovieHandle handle = movies->Acquire(name.c_str(), 0);
                                 EXPECT_NE(movies->Get(handle), nullptr) << name;
                                 EXPECT_EQ(movies->GetLoadOutcome(handle), CKeloRsrcMgr::LoadOutcome::kDamaged) << name;
                                 EXPECT_TRUE(movies->Release(handle));
                             }
                         }),
              16 * 1024);
}

// Counts and sizes that the rest of the file cannot hold fail the load, and the data is fit for a whole load
// afterwards.
TEST_F(RecordOwnership, DamagedSizesFailTheLoad) {
    // No symbols: the scene starts right after the header. Scene 0, layer 0, keyframe 0: a label then a polyline.
    const Bytes file = BuiltMovie(R"({"scenes": [{"layers": [{"keyframes": [{"duration": 2, "path": [[1, 1]],
      "script": "a = 1", "elements": [{"type": "label", "text": "0123456789"},
      {"type": "polyline", "points": [[1, 2], [3, 4]]}]}]}]}]})");
    constexpr size_t kTimeline = 52, kLayer = kTimeline + 24, kFrame = kLayer + 28, kLabel = kFrame + 76;
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"scene count", 16, 0xFFFFFFFFu},
        {"layer count", kTimeline + 4, 0x7FFFFFFFu},
        {"keyframe count", kLayer + 4, 0xFFFFFFF0u},
        {"element count", kFrame + 8, 0xFFFFFFFFu},
        {"path bytes", kFrame + 20, 0xFFFFFFFCu},
        {"script bytes", kFrame + 24, 0x7FFFFFFFu},
        {"label text bytes", kLabel + 80, 0xFFFFFFFFu},
        {"label text bytes, one past the file", kLabel + 80, 0},  // set below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = file;
        uint32_t value = c.value ? c.value : uint32_t(file.size() - kLabel);
        std::memcpy(&damaged[c.at], &value, 4);
        MovieData movie;
        MemoryFile in(damaged);
        EXPECT_FALSE(LoadMovieData(&in, &movie, 0));
        DestroyMovieData(&movie);
        ASSERT_TRUE(Load(file, &movie));  // the same data, loaded whole
        EXPECT_EQ(Save(&movie), file);
    }
}

// Loading and destroying the same movie again and again, into the same data or through the movie manager, keeps
// nothing behind.
TEST_F(RecordOwnership, ReloadingKeepsNothingBehind) {
    kelo_test::TempDir dir;
    context.resourceDir = dir.path();
    // No file symbols: their loads would be recorded by the context.
    const Bytes file = BuiltMovie(R"({"symbols": [{"type": "movieclip", "name": "Card", "timeline": {"layers": [
        {"keyframes": [{"script": "s = 1", "elements": [{"type": "label", "text": "text of the card"},
        {"type": "polyline", "points": )" +
                             PointsJson(Zigzag(60, 1)) + R"(}]}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 3, "path": [[1, 2], [3, 4]], "elements": [
        {"type": "symbol", "symbol": "Card", "name": "a"}, {"type": "circle", "radius": 5},
        {"type": "label", "text": ")" +
                             std::string(2000, 'k') + R"("},
        {"type": "rectangle", "width": 3}, {"type": "line"}, {"type": "triangle"}, {"type": "image"}]}]}]}]})");
    dir.Write("again.kelo", kelo_test::ToString(file));

    MovieData movie;
    EXPECT_LE(HeapGrowth(5, 300,
                         [&] {
                             ASSERT_TRUE(Load(file, &movie));
                             ASSERT_EQ(TextOf(SceneElement(movie, 0, 0, 2)), std::string(2000, 'k'));
                             DestroyMovieData(&movie);
                         }),
              16 * 1024);

    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    EXPECT_LE(HeapGrowth(5, 300,
                         [&] {
                             MovieHandle handle = movies->Acquire("again.kelo", 0);
                             MovieData* data = movies->Get(handle);
                             ASSERT_NE(data, nullptr);
                             ASSERT_EQ(data->symbols.size(), 1u);
                             EXPECT_TRUE(movies->Release(handle));
                         }),
              16 * 1024);

    // Changed, saved and loaded back, many times over: each round reads the last round's file.
    Bytes current = file;
    for (int i = 0; i < 50; ++i) {
        MovieData round;
        ASSERT_TRUE(Load(current, &round));
        ASSERT_EQ(TextOf(SceneElement(round, 0, 0, 2)), i ? std::to_string(i - 1) : std::string(2000, 'k'));
        PutText(SceneElement(round, 0, 0, 2), std::to_string(i));
        PutPoints(CardElement(round, 1), Zigzag(size_t(i), 1));
        current = Save(&round);
    }
    MovieData last;
    ASSERT_TRUE(Load(current, &last));
    EXPECT_EQ(TextOf(SceneElement(last, 0, 0, 2)), "49");
    EXPECT_TRUE(SamePoints(PointsOf(CardElement(last, 1)), Zigzag(49, 1)));
}

// ---- Scripts in a playing player.

class PlayedRecords : public kelo_test::ScenePlayer {
protected:
    void SetUp() override {
        reading.resourceDir = dir.path();
        g_drawn = &drawn;
    }
    void TearDown() override { g_drawn = nullptr; }

    void Draw() {
        drawn.clear();
        NullMovieRenderer renderer;
        player.Draw(&renderer);
    }

    // The movie data the root plays, saved.
    Bytes SavedMovie() { return Save(root->GetMovieData()); }

    // Plays the Card movie, with "second.kelo" beside it for scripts to add: the same layout, other texts and points.
    void PlayWithSecondMovie() {
        Play(PlainCardMovie());
        const Bytes second = BuiltMovie(CardMovie("Second card", Zigzag(30, 1), "Second note", Zigzag(7, 1)));
        dir.Write("second.kelo", kelo_test::ToString(second));
    }

    // Shape items read what they draw; the fixture's own context stays underneath.
    ReadingContext reading;
    ScopedContext readingScope{&reading};
    std::vector<DrawnShape> drawn;
};

// Scripts change texts and points of items; the movie, the other instances and items built later from the movie
// keep the movie's, and the next stay of the keyframe shows the movie's again.
TEST_F(PlayedRecords, ScriptChangesStayInTheirItems) {
    const Bytes file = BuiltMovie(PlainCardMovie());
    Play(PlainCardMovie());
    Run(R"lua(
      long = string.rep('long text ', 300)
      game.a.title:SetText(long) game.note:SetText(long)
      local many = {} for i = 1, 200 do many[i] = {i, i % 2} end
      game.a.band:MakeLines(many) game.trail:MakeLines({{5, 5}})
      eq(game.a.title:GetText(), long) eq(game.b.title:GetText(), 'Card title', 'the other instance')
      eq(game.a.band:GetNumLines(), 200) eq(game.b.band:GetNumLines(), 4, 'the other instance')
      eq(game.trail:GetNumLines(), 1)
      c = game:AddSymbol('Card', 'c') eq(c.title:GetText(), 'Card title', 'a new instance')
      eq(c.band:GetNumLines(), 4)
      -- Copies are made in the item's own clip: these two are run-time children of the root.
      copy = game.note:Duplicate('copy') eq(copy:GetText(), long, 'a copy takes the change')
      trailCopy = game.trail:Duplicate('trailCopy') eq(trailCopy:GetNumLines(), 1)
      local entries = game:GetShapeData('shapes', 0)
      eq(#entries, 1) eq(#entries[1], 6, "the movie's trail: three points")
    )lua");
    Draw();
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += "long text ";
    EXPECT_EQ(DrawnTexts(drawn, "note"), std::vector<std::string>{longText});
    EXPECT_EQ(DrawnTexts(drawn, "copy"), std::vector<std::string>{longText});
    const std::vector<std::string> titles = DrawnTexts(drawn, "title");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Card title"), 2) << "b and c";
    EXPECT_EQ(SavedMovie(), file);

    Run("game.note:SetText('s') game.trail:MakeLines({{1, 1}, {2, 2}}) eq(copy:GetText(), long)");
    EXPECT_EQ(SavedMovie(), file);
    Run("oldA, oldNote = game.a, game.note");
    Tick(6);  // the scene's keyframes end and start again: their items are built anew from the movie
    Run(R"lua(
      eq(game.a ~= oldA and game.note ~= oldNote, true, 'new items')
      eq(game.a.title:GetText(), 'Card title') eq(game.a.band:GetNumLines(), 4)
      eq(game.note:GetText(), 'Note') eq(game.trail:GetNumLines(), 3)
      eq(copy:GetText(), long, 'run-time children stay') eq(trailCopy:GetNumLines(), 1)
      eq(c.title:GetText(), 'Card title')
    )lua");
    Draw();
    EXPECT_EQ(DrawnTexts(drawn, "note"), std::vector<std::string>{"Note"});
    EXPECT_EQ(DrawnTexts(drawn, "copy").size(), 1u);
    EXPECT_EQ(SavedMovie(), file);
}

// Edits of the symbol table made by scripts save with the movie and load back, and the player goes down cleanly with
// instances of edited, duplicated and retired symbols still shown.
TEST_F(PlayedRecords, LibraryEditsSaveAndLoadBack) {
    Play(R"({
      "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
      "symbols": [
        {"type": "movieclip", "name": "Card", "timeline": {"layers": [{"keyframes": [{"duration": 2, "elements": [
          {"type": "label", "name": "title", "text": "Card title"},
          {"type": "polyline", "name": "band", "points": [[0, 0], [0, 4], [10, 0], [10, 4]]}]}]}]}},
        {"type": "image", "name": "Pic", "file": "pic.png"},
        {"type": "image", "name": "Pic2", "file": "pic2.png"},
        {"type": "image", "name": "Gone", "file": "gone.png"},
        {"type": "movieclip", "name": "Holder", "timeline": {"layers": [{"keyframes": [{"elements": [
          {"type": "symbol", "symbol": "Pic", "name": "inner"}]}]}]}},
        {"type": "image", "name": "Spare", "file": "spare.png"}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 4, "elements": [
        {"type": "symbol", "symbol": "Card", "name": "a"}, {"type": "symbol", "symbol": "Holder", "name": "h"}]}]}]}]
    })");
    reading.failingFiles = {"broken.png"};
    Run(R"lua(
      gone = game:AddSymbol('Gone', 'gone') spare = game:AddSymbol('Spare', 'spare')
      eq(game:DuplicateSymbol('Card', 'Card2'), true)
      x = game:AddSymbol('Card2', 'x') x.title:SetText('changed in the item only')
      eq(game:ChangeChildSymbol('Holder', 'Pic', 'Pic2'), true)
      eq(game:AddSymbolToLibrary('added.png', 'Added', false), 8)
      eq(game:DelSymbolFromLibrary(game:GetSymbolIdx('Gone') + 1), true)
      eq(game:ChangeSymbolFromLibrary(2, 'fresh.png'), true, 'Pic has id 2')
      eq(game:ChangeSymbolFromLibrary(6, 'broken.png'), false, 'a failed reload takes Spare out')
      eq(gone:GetSymbolName(), 'Gone') eq(spare:GetSymbolName(), 'Spare')
    )lua");
    Tick(6);
    const Bytes saved = SavedMovie();

    MovieData back;
    ASSERT_TRUE(Load(saved, &back));
    std::vector<std::string> names;
    for (ISymbol* s : back.symbols) names.push_back(s ? s->record.name : "<null>");
    EXPECT_EQ(names, (std::vector<std::string>{"Card", "Pic", "Pic2", "Holder", "Card2", "Added"}));
    auto* card2 = dynamic_cast<CBaseSymbolMovieClip*>(back.symbols[4]);
    ASSERT_NE(card2, nullptr);
    const FrameData* f = card2->timeline.layers[0]->frames[0];
    ASSERT_EQ(f->elements.size(), 2u);
    EXPECT_EQ(TextOf(f->elements[0]), "Card title");
    EXPECT_TRUE(SamePoints(PointsOf(f->elements[1]), {{0, 0}, {0, 4}, {10, 0}, {10, 4}}));
    auto* holder = dynamic_cast<CBaseSymbolMovieClip*>(back.symbols[3]);
    ASSERT_NE(holder, nullptr);
    ISymbol* inner =
        static_cast<const ElementSymbol*>(holder->timeline.layers[0]->frames[0]->elements[0]->element)->symbol;
    EXPECT_EQ(inner, back.symbols[2]);
    EXPECT_EQ(Save(&back), saved);
    Run("eq(x.title:GetText(), 'changed in the item only') eq(game.a.title:GetText(), 'Card title')");
}

// A second movie's items moved into the first live on after the second movie is released: they read, copy and draw
// what they showed. Two clips sharing one loaded movie do not see each other's changes, and the movie lasts until
// the last of them goes.
TEST_F(PlayedRecords, ItemsOutliveTheMovieTheyCameFrom) {
    PlayWithSecondMovie();
    Run(R"lua(
      m = game:AddMovie('second.kelo', 'm', true)
      eq(m.note:GetText(), 'Second note')
      note = game:AddChild(m.note) trail = game:AddChild(m.trail)
      eq(note:GetText(), 'Second note') eq(trail:GetNumLines(), 7)
    )lua");
    auto* m = Item<TreeItemMovie>("m");
    ASSERT_NE(m, nullptr);
    const uint32_t handle = m->movieHandle;
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    Run("m:Remove()");
    Tick(2);
    ASSERT_EQ(movies->Get(handle), nullptr) << "the second movie is still loaded";
    Scribble();
    Run(R"lua(
      eq(note:GetText(), 'Second note') eq(trail:GetNumLines(), 7)
      local x, y = trail:GetLinePoint(6) eq(x, 6) eq(y, 0.25)
      noteCopy = note:Duplicate('noteCopy') eq(noteCopy:GetText(), 'Second note')
      note:SetText(string.rep('n', 500)) eq(noteCopy:GetText(), 'Second note')
    )lua");
    Draw();
    EXPECT_EQ(DrawnTexts(drawn, "noteCopy"), std::vector<std::string>{"Second note"});
    EXPECT_EQ(DrawnTexts(drawn, "note").size(), 2u) << "the first movie's note and the moved one";
    Tick(3);

    Run(R"lua(
      s1 = game:AddMovie('second.kelo', 's1', false) s2 = game:AddMovie('second.kelo', 's2', false)
      s1.note:SetText('only in s1') s1.a.band:MakeLines({{1, 1}})
      eq(s2.note:GetText(), 'Second note') eq(s2.a.band:GetNumLines(), 30)
      s1:Remove()
    )lua");
    auto* s2 = Item<TreeItemMovie>("s2");
    ASSERT_NE(s2, nullptr);
    const uint32_t shared = s2->movieHandle;
    Tick(2);
    ASSERT_NE(movies->Get(shared), nullptr);
    Scribble();
    Tick(6);  // s2's keyframes start again from the shared movie
    Run("eq(s2.note:GetText(), 'Second note') eq(s2.a.band:GetNumLines(), 30) s2:Remove()");
    Tick(2);
    EXPECT_EQ(movies->Get(shared), nullptr);
}

// Movies added and removed many times over by scripts, unique or shared, each changed while it plays.
TEST_F(PlayedRecords, MoviesAddedAndRemovedRepeatedly) {
    PlayWithSecondMovie();
    Run(R"lua(
      keep = game:AddMovie('second.kelo', 'keep', false)
      for i = 1, 40 do
        local m = game:AddMovie('second.kelo', 'm' .. i, i % 2 == 0)
        eq(m.note:GetText(), 'Second note', 'round ' .. i)
        m.note:SetText(string.rep('r', i * 10)) m.a.band:MakeLines({{i, i}})
        m:Remove()
      end
    )lua");
    Tick(3);
    Run("eq(keep.note:GetText(), 'Second note') eq(keep.a.band:GetNumLines(), 30)");
    Draw();
}

}  // namespace
}  // namespace kelo
namespace kelo {
namespace {

// FINDING, disabled because it fails on the current code: a movie clip moved out of a movie that a script added
// still belongs to that movie's item. Once the added movie is removed and deleted, the moved clip's next keyframe
// builds items that look their Lua state up through the deleted movie item (heap-use-after-free in
// GetItemLuaState under the sanitizer, a crash in the normal build); its scenes also still play the timeline of a
// symbol of the released movie. Moved labels and polylines (above) are fine.
TEST_F(PlayedRecords, ClipMovedOutOfAReleasedMovieKeepsPlaying) {
    PlayWithSecondMovie();
    Run(R"lua(
      m = game:AddMovie('second.kelo', 'm', true)
      card = game:AddChild(m.a) eq(card.title:GetText(), 'Second card')
      m:Remove()
    )lua");
    Tick(2);
    Scribble();
    Tick(10);  // the clip's keyframes end and start again
    Run("eq(card.title == nil or card.title:GetText() == 'Second card', true, 'what the clip shows')");
    Draw();
    for (const std::string& text : DrawnTexts(drawn, "title")) EXPECT_TRUE(text == kCardText || text == "Second card");
}

}  // namespace
}  // namespace kelo
