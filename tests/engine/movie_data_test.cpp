/*
 * Tests for the engine's binary movie format: loading, saving, timelines, element records, copies,
 * symbol replacement and library movies. Movie, timeline and element bytes are either built by
 * hand with ByteWriter or saved from an in-memory fixture, then loaded into MovieData and Timeline
 * objects through MemoryFile. The tests check the loaded state, that saving reproduces the input
 * byte for byte, and that truncated, oversized or inconsistent values make the load fail. Symbol
 * bodies reach the TestContext, which records each LoadFile call and can be set to fail a named
 * file or return null symbols. Library movies are written to a temporary directory and opened
 * through the movie manager.
 */
#include "engine/movie_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/movie_manager.h"
#include "engine/symbol.h"
#include "engine/base_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_context.h"

namespace kelo {
namespace {

using Bytes = std::vector<uint8_t>;

// Packed fields are read by value: gtest binds its arguments to references.
template <class T>
T Val(T v) {
    return v;
}

// Appends values in host byte order; every layout built with it in this file matches the loader's
// field sizes exactly.
struct ByteWriter {
    Bytes b;
    void U32(uint32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    // Copies n raw bytes from p. The U32, U64 and F32 helpers pass their own parameter's address,
    // so the byte order is the machine's.
    void Raw(const void* p, size_t n) {
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
    // Writes a fixed-width text field: s is truncated or zero-padded to `field` bytes. A string of
    // `field` characters or more leaves no terminator in the field.
    void Text(const char* s, size_t field) {
        Bytes f(field, 0);
        std::memcpy(f.data(), s, std::min(std::strlen(s), field));
        Raw(f.data(), field);
    }
};

// Overwrites four bytes at `at` in place without growing the buffer, so `at + 4` must not exceed
// b.size().
void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// One of each element tag in this order. The fixture and round-trip test index elements by
// position here: 1 is the label, 3 the symbol and 7 the polyline.
const uint32_t kAllTags[] = {kTagCircle,    kTagLabel, kTagLine,     kTagSymbol, kTagTriangle,
                             kTagRectangle, kTagImage, kTagPolyline, kTagObject};

// Byte positions inside the layouts of the single-timeline files below.
constexpr size_t kLayerAt = 24, kFrameAt = 52, kElementAt = 128;

// One timeline, one layer, one keyframe holding the given element bytes, then `script`.
Bytes TimelineBytes(const Bytes& element, const std::string& script, uint64_t soundId = 0) {
    ByteWriter w;
    // Timeline record: length 24 and a layer count of 1, then 16 reserved bytes, so the layer
    // starts at kLayerAt = 24.
    w.U32(24);
    w.U32(1);
    w.Zeros(16);
    // Layer record at 24: length 28, keyframe count 1 (the field at kLayerAt + 4), a zero word,
    // then a 16-byte name. The layer ends at 52, which is kFrameAt.
    w.U32(28);
    w.U32(1);
    w.U32(0);
    w.Text("layer", 16);
    // Keyframe record at 52, 76 bytes long. Its element count sits at kFrameAt + 8 and is 0 when
    // no element bytes are given.
    w.U32(76);
    w.U32(1);
    w.U32(element.empty() ? 0 : 1);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    // The path byte count at kFrameAt + 20 is zero, and the script byte count at kFrameAt + 24 is
    // taken from `script`.
    w.U32(static_cast<uint32_t>(script.size()));
    // Embedded sound record, 32 bytes from offset 80: its length, two zero words, volume 1.0, then
    // the 64-bit sound id at kFrameAt + 44 = 96.
    w.U32(32);
    w.U32(0);
    w.U32(0);
    w.F32(1.0f);
    w.U64(soundId);
    w.Zeros(8);
    // A 16-byte empty label closes the keyframe at 52 + 76 = 128, which is kElementAt. The element
    // follows, then the script.
    w.Text("", 16);
    w.Raw(element.data(), element.size());
    w.Raw(script.data(), script.size());
    return w.b;
}

// Builds an element record of any declared length. It copies the real record as far as both
// lengths reach, fills the rest with 0xEE and writes fileLength into the first word, which is the
// record's length field. For example, a fileLength of 8 keeps only the length and the tag.
Bytes ElementBytes(const Element* e, uint32_t fileLength) {
    const uint32_t tagLength = GetElementLength(e->tag);
    Bytes b(fileLength, 0xEE);
    std::memcpy(b.data(), e, std::min(fileLength, tagLength));
    if (fileLength >= 4) PutU32(b, 0, fileLength);
    return b;
}

// A symbol element whose symbolId (element offset 116) holds `id`. Placed at kElementAt, the id
// lands at byte 244 of the timeline.
Bytes SymbolElementBytes(uint64_t id) {
    auto* e = static_cast<ElementSymbol*>(NewElement(kTagSymbol));
    e->symbolId = id;
    Bytes b = ElementBytes(e, e->length);
    FreeElement(e);
    return b;
}

// Loads a timeline from memory. Passing a null movie is used for records that resolve no symbol
// ids.
bool LoadTimelineBytes(MovieData* movie, const Bytes& bytes, Timeline* out) {
    MemoryFile file(bytes);
    return LoadTimeline(movie, &file, out);
}

// Unchecked downcast: the caller must match T to the element's tag.
template <class T>
T* Rec(ElementHolder* h) {
    return static_cast<T*>(h->element);
}

// Allocates a holder with NewElement's defaults for `tag` and appends it to the frame's element
// list.
ElementHolder* AddElement(FrameData* frame, uint32_t tag) {
    auto* h = new ElementHolder;
    h->element = NewElement(tag);
    frame->elements.push_back(h);
    return h;
}

// Creates the first layer on demand. Later frames always go to the last layer, so a fixture with
// several frames keeps them all on one layer.
FrameData* AddFrame(Timeline* t) {
    if (t->layers.empty()) t->layers.push_back(new LayerData);
    auto* frame = new FrameData;
    t->layers.back()->frames.push_back(frame);
    return frame;
}

// Fills the symbol's table record: its type from GetType, its id, and its name. The name is copied
// with at most sizeof - 1 bytes, so this call never writes the field's last byte.
template <class S>
S* AddSymbol(MovieData& movie, S* symbol, uint32_t id, const char* name) {
    symbol->record.type = symbol->GetType();
    symbol->record.id = id;
    std::strncpy(symbol->record.name, name, sizeof(symbol->record.name) - 1);
    movie.symbols.push_back(symbol);
    return symbol;
}

// A movie using every record kind, built through the in-memory API.
void BuildFixture(TestContext& context, MovieData& movie) {
    // Non-default values in every header field, including the reserved word, so a round trip shows
    // that none of them is dropped or replaced.
    movie.header.reserved = 0xAABBCCDD;
    movie.header.frameRate = 24.0f;
    movie.header.timeScale = 2.0f;
    movie.header.background = 0x123456;
    movie.header.fitMode = 1;
    movie.header.canvasWidth = 480.0f;
    movie.header.canvasHeight = 320.0f;

    // The table order is image 10, sound 11, font 12, clip 13, inner 14, giving indices 0 to 4.
    // The later tests rely on these indices.
    auto* image = AddSymbol(movie, static_cast<TestImageSymbol*>(context.NewImageSymbol()), 10, "hero");
    image->fileName = "img/hero.png";
    auto* sound = AddSymbol(movie, static_cast<TestSoundSymbol*>(context.NewSoundSymbol()), 11, "boom");
    sound->fileName = "snd/boom.wav";
    auto* font = AddSymbol(movie, static_cast<TestFontSymbol*>(context.NewFontSymbol()), 12, "font");
    font->fileName = "font/a.fnt";
    auto* clip = AddSymbol(movie, static_cast<TestMovieClipSymbol*>(context.NewMovieClipSymbol()), 13, "Clip");
    std::strcpy(clip->record.className, "onClip");
    auto* inner = AddSymbol(movie, static_cast<TestMovieClipSymbol*>(context.NewMovieClipSymbol()), 14, "Inner");
    // Inner has one layer and no frames, so the load must accept an empty layer.
    inner->timeline.layers.push_back(new LayerData);
    // A forward reference: the clip places a symbol further down the table.
    Rec<ElementSymbol>(AddElement(AddFrame(&clip->timeline), kTagSymbol))->symbol = inner;
    Rec<ElementSymbol>(AddElement(clip->timeline.layers[0]->frames[0], kTagSymbol))->symbol = image;

    auto* scene = new Timeline;
    // The reserved bytes get the values 1 to 16, so a reserved[15] of 16 after loading shows that
    // all 16 bytes survived.
    for (int i = 0; i < 16; ++i) scene->record.reserved[i] = static_cast<uint8_t>(i + 1);
    movie.scenes.push_back(scene);
    FrameData* f = AddFrame(scene);
    std::strcpy(scene->layers[0]->record.name, "L1");
    scene->layers[0]->record.flags = kLayerNotBuilt;
    f->record.duration = 5;
    f->record.tweenType = 2;
    f->record.easeStrength = -50;
    // Eight path bytes with tween type 2. After loading, these form two path entries.
    f->path = {1, 0, 2, 0, 0xFF, 0xFF, 3, 0};
    f->script = "x = 1";
    f->record.sound.sound = sound;
    f->record.sound.loop = 1;
    f->record.sound.volume = 0.5f;
    f->record.sound.reserved = 0x01020304;
    for (int i = 0; i < 8; ++i) f->record.sound.reserved2[i] = static_cast<uint8_t>(0xA0 + i);
    std::strcpy(f->record.label, "start");
    // One element of each tag in kAllTags order. The common fields x and name are set on each.
    for (uint32_t tag : kAllTags) {
        ElementHolder* h = AddElement(f, tag);
        h->element->x = 3.5f;
        std::strcpy(h->element->name, "item");
    }
    // Elements[1] is the label. Its extra bytes carry the zero-terminated text "hi".
    ElementHolder* label = f->elements[1];
    std::strcpy(Rec<ElementLabel>(label)->fontName, "Arial");
    Rec<ElementLabel>(label)->fontSize = 18;
    label->extra = {'h', 'i', 0};
    Rec<ElementSymbol>(f->elements[3])->symbol = clip;
    Rec<ElementSymbol>(f->elements[3])->playFlags = kPlayOnce;
    // The polyline gets 16 extra bytes and a point count of 2.
    ElementHolder* poly = f->elements[7];
    poly->extra.assign(16, 0);
    Rec<ElementPolyline>(poly)->pointCount = 2;
    // Records of default duration and volume also have to round-trip.
    FrameData* f2 = AddFrame(scene);  // a second keyframe without sound or elements
    f2->record.duration = 3;
    movie.scenes.push_back(new Timeline);  // an empty scene
}

// The EXPECT does not stop the test on failure, so the bytes written so far are still returned.
Bytes SaveBytes(MovieData& movie) {
    MemoryFile out;
    EXPECT_TRUE(SaveMovieData(&out, &movie));
    return out.bytes;
}

class MovieDataTest : public ::testing::Test {
protected:
    TestContext context;
    // ScopedContext is declared after `context`, so it is built after the context and destroyed
    // before it, and the context it installs outlives the installation.
    ScopedContext scope{&context};
};

// A hand-built header with no libraries, symbols or scenes. The header's own length of 52 is the
// entire file.
TEST_F(MovieDataTest, EmptyMovieIs52Bytes) {
    ByteWriter w;
    w.U32(52);
    // Reserved word. It must come back unchanged from SaveBytes at the end of this test.
    w.U32(0x55555555);
    // The library, symbol and scene counts, all zero.
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.F32(60.0f);
    w.F32(1.5f);
    w.U32(0xABCDEF);
    w.U32(3);
    w.F32(1);
    w.F32(2);
    w.F32(640);
    w.F32(480);
    ASSERT_EQ(w.b.size(), 52u);
    MovieData movie;
    MemoryFile file(w.b);
    ASSERT_TRUE(LoadMovieData(&file, &movie, 0));
    EXPECT_EQ(movie.header.frameRate, 60.0f);
    EXPECT_EQ(movie.header.timeScale, 1.5f);
    EXPECT_EQ(movie.header.background, 0xABCDEFu);
    EXPECT_EQ(movie.header.fitMode, 3u);
    EXPECT_EQ(movie.header.canvasWidth, 640.0f);
    EXPECT_TRUE(movie.symbols.empty() && movie.scenes.empty() && movie.libraries.empty());
    EXPECT_EQ(SaveBytes(movie), w.b);

    MovieData again;
    MemoryFile file2(w.b);
    EXPECT_FALSE(LoadMovieData(&file2, &again, 1));  // a non-zero flag fails at once
}

// InitMovieData overwrites a frame rate set beforehand, and default-constructed records already
// carry their own length fields.
TEST_F(MovieDataTest, InitPresets) {
    MovieData movie;
    movie.header.frameRate = 5;
    InitMovieData(&movie);
    EXPECT_EQ(movie.header.length, 52u);
    EXPECT_EQ(movie.header.frameRate, 30.0f);
    EXPECT_EQ(movie.header.timeScale, 1.0f);
    EXPECT_EQ(movie.header.symbolCount, 0u);
    FrameData frame;
    EXPECT_EQ(frame.record.length, 76u);
    EXPECT_EQ(frame.record.sound.length, 32u);
    EXPECT_EQ(frame.record.sound.volume, 1.0f);
    EXPECT_EQ(Timeline().record.length, 24u);
    EXPECT_EQ(LayerData().record.length, 28u);
}

// Saves the fixture, loads it, and saves again. Identical bytes mean that every field, reference
// and body round-trips.
TEST_F(MovieDataTest, FixtureRoundTripsByteForByte) {
    MovieData built;
    BuildFixture(context, built);
    const Bytes first = SaveBytes(built);

    MovieData loaded;
    MemoryFile file(first);
    ASSERT_TRUE(LoadMovieData(&file, &loaded, 0));
    EXPECT_EQ(SaveBytes(loaded), first);

    // Bodies went through LoadFile with the media prefix, in table order.
    ASSERT_EQ(context.loadFileCalls.size(), 3u);
    EXPECT_EQ(context.loadFileCalls[0].name, "img/hero.png");
    EXPECT_EQ(context.loadFileCalls[0].prefixed, 1);
    EXPECT_EQ(context.loadFileCalls[1].type, static_cast<uint32_t>(kSymbolSound));
    EXPECT_EQ(context.loadFileCalls[2].name, "font/a.fnt");

    ASSERT_EQ(loaded.symbols.size(), 5u);
    ASSERT_EQ(loaded.scenes.size(), 2u);
    // The clip is at table index 3, as added by BuildFixture.
    auto* clip = dynamic_cast<CBaseSymbolMovieClip*>(loaded.symbols[3]);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->record.className, "onClip");
    FrameData* clipFrame = clip->timeline.layers[0]->frames[0];
    // Symbol 4 comes after the clip in the table, yet its element still resolves, so references
    // are resolved against the whole table and not only the entries read so far.
    EXPECT_EQ(Val(Rec<ElementSymbol>(clipFrame->elements[0])->symbol), loaded.symbols[4]);  // forward reference
    EXPECT_EQ(Val(Rec<ElementSymbol>(clipFrame->elements[1])->symbol), loaded.symbols[0]);

    FrameData* f = loaded.scenes[0]->layers[0]->frames[0];
    EXPECT_EQ(Val(f->record.sound.sound), loaded.symbols[1]);
    EXPECT_EQ(f->record.sound.volume, 0.5f);
    EXPECT_STREQ(f->record.label, "start");
    EXPECT_EQ(f->script, "x = 1");
    // Tween type 2 with 8 path bytes: two entries.
    ASSERT_EQ(f->path.size() / sizeof(PathEntry), 2u);
    // Each path entry is four bytes. The second entry's bytes {0xFF, 0xFF, 3, 0} come back as dx
    // -1 and dy 3.
    PathEntry second;
    std::memcpy(&second, f->path.data() + 4, sizeof(second));
    EXPECT_EQ(second.dx, -1);
    EXPECT_EQ(second.dy, 3);
    ASSERT_EQ(f->elements.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(f->elements[i]->element->tag, kAllTags[i]);
        EXPECT_EQ(f->elements[i]->element->length, GetElementLength(kAllTags[i]));
        EXPECT_EQ(f->elements[i]->element->x, 3.5f);
    }
    // The label's extra bytes come back as a terminated string.
    EXPECT_STREQ(reinterpret_cast<const char*>(f->elements[1]->extra.data()), "hi");
    EXPECT_EQ(Val(Rec<ElementSymbol>(f->elements[3])->symbol), loaded.symbols[3]);
    EXPECT_EQ(loaded.scenes[0]->record.reserved[15], 16);
}

// Every proper prefix of a valid file, from zero bytes up to one byte short, must fail to load.
TEST_F(MovieDataTest, FileCutAtEveryOffsetFails) {
    MovieData built;
    BuildFixture(context, built);
    const Bytes whole = SaveBytes(built);
    for (size_t n = 0; n < whole.size(); ++n) {
        MovieData movie;
        MemoryFile file(Bytes(whole.begin(), whole.begin() + n));
        EXPECT_FALSE(LoadMovieData(&file, &movie, 0)) << "cut at " << n;
    }
}

// Element records whose declared length is shorter or longer than the struct for their tag. The
// reader must take what the file has, keep the defaults for the rest, and skip any surplus.
TEST_F(MovieDataTest, ShortAndLongElementRecords) {
    struct Case {
        uint32_t tag;
        uint32_t fileLength;
    };
    // Lengths of 8 and 12 stop just after the length and tag words. A length of 30 is not a
    // multiple of four, and 116 stops right before the symbol id.
    const Case cases[] = {
        {kTagSymbol, 8},  {kTagSymbol, 12}, {kTagSymbol, 30},     {kTagSymbol, 116}, {kTagSymbol, 140},
        {kTagCircle, 40}, {kTagLabel, 148}, {kTagRectangle, 136}, {kTagLine, 200},   {kTagSymbol, 160},
    };
    for (const Case& c : cases) {
        Element* source = NewElement(c.tag);
        source->x = 5.0f;
        source->scaleX = 2.0f;
        source->color = 0x80FFFFFF;
        if (c.tag == kTagSymbol) {
            static_cast<ElementSymbol*>(source)->firstFrame = 7;
            static_cast<ElementSymbol*>(source)->clipWidth = 9.0f;
        }
        // The timeline is loaded without a movie, so no symbol ids are resolved.
        Timeline t;
        ASSERT_TRUE(LoadTimelineBytes(nullptr, TimelineBytes(ElementBytes(source, c.fileLength), "ok"), &t))
            << c.tag << " " << c.fileLength;
        FrameData* f = t.layers[0]->frames[0];
        ASSERT_EQ(f->elements.size(), 1u);
        // The script comes after the element. Reading "ok" shows that the reader skipped exactly
        // the element's declared length, 0xEE filler included.
        EXPECT_EQ(f->script, "ok");  // the reader stayed in step
        const uint32_t length = GetElementLength(c.tag);
        // Expected: the file's bytes as far as they go, the defaults beyond.
        Element* expected = NewElement(c.tag);
        // Only the bytes the file supplied overwrite the NewElement defaults. For fileLength 8
        // that is just the length and tag words.
        std::memcpy(static_cast<void*>(expected), source, std::min(length, c.fileLength));
        // The loaded record's length field holds the struct size for its tag, not the length
        // declared in the file.
        expected->length = length;
        expected->tag = c.tag;
        EXPECT_EQ(std::memcmp(expected, f->elements[0]->element, length), 0) << c.tag << " " << c.fileLength;
        EXPECT_EQ(f->elements[0]->element->length, length);
        FreeElement(expected);
        FreeElement(source);
    }
}

// Each case corrupts one word of a valid one-label timeline, at an offset taken from the
// TimelineBytes layout, and the load must fail.
TEST_F(MovieDataTest, BadTimelineValuesFailTheLoad) {
    Element* e = NewElement(kTagLabel);
    const Bytes valid = TimelineBytes(ElementBytes(e, e->length), "ok");
    FreeElement(e);
    {
        Timeline t;
        // The unmodified bytes are confirmed to load first, so each failure below is caused by its
        // single change.
        ASSERT_TRUE(LoadTimelineBytes(nullptr, valid, &t));
    }
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // A layer count of 2 fails because only one layer's bytes follow. An element length of 4 is
    // smaller than the length and tag words.
    const Case cases[] = {
        {"layer count", 4, 0xFFFFFFFF},
        {"layer count past the file", 4, 2},
        {"keyframe count", kLayerAt + 4, 0x40000000},
        {"element count", kFrameAt + 8, 0xFFFFFFFF},
        {"path bytes", kFrameAt + 20, 0xFFFFFFF0},
        {"script bytes", kFrameAt + 24, 0x7FFFFFFF},
        {"element length below its tag field", kElementAt, 4},
        {"element length past the file", kElementAt, 0x7FFFFFFF},
        {"unknown tag", kElementAt + 4, 0x12345600},
        {"extra bytes", kElementAt + 80, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Bytes bad = valid;
        PutU32(bad, c.at, c.value);
        Timeline t;
        EXPECT_FALSE(LoadTimelineBytes(nullptr, bad, &t)) << c.what;
    }
}

// The same check for the movie level: header counts, a symbol type, and a body length, each
// corrupted in the saved fixture.
TEST_F(MovieDataTest, BadMovieValuesFailTheLoad) {
    MovieData built;
    BuildFixture(context, built);
    const Bytes valid = SaveBytes(built);
    // There are no libraries in the fixture, so the symbol table starts right after the 52-byte
    // header. Each symbol entry is 112 bytes.
    const size_t symbolsAt = 52;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"library count", 8, 0x10000000},
        {"symbol count", 12, 0xFFFFFFFF},
        {"scene count", 16, 0x7FFFFFFF},
        {"symbol type", symbolsAt + 4, 4},
        {"file-name length", symbolsAt + 5 * 112, 0xFF},
    };
    for (const Case& c : cases) {
        Bytes bad = valid;
        // symbolsAt + 5 * 112 is the first byte after the five table entries, where the image
        // body's one-byte name length sits. It is written as a single byte so the next bytes stay
        // intact.
        if (c.at == symbolsAt + 5 * 112)
            bad[c.at] = 0xFF;  // the image body's length byte: the name then runs into the following bytes
        else
            PutU32(bad, c.at, c.value);
        MovieData movie;
        MemoryFile file(bad);
        EXPECT_FALSE(LoadMovieData(&file, &movie, 0)) << c.what;
    }
    {
        // When the context returns null for every symbol it is asked to create, the load fails.
        context.nullSymbols = true;
        MovieData movie;
        MemoryFile file(valid);
        EXPECT_FALSE(LoadMovieData(&file, &movie, 0));
        context.nullSymbols = false;
    }
    {
        // Failing the second body's LoadFile fails the whole load.
        context.failingFiles = {"snd/boom.wav"};
        MovieData movie;
        MemoryFile file(valid);
        EXPECT_FALSE(LoadMovieData(&file, &movie, 0));
        // Entries are kept up to the failure; the font's body was not reached.
        EXPECT_NE(movie.symbols[0], nullptr);
        EXPECT_EQ(movie.scenes.size(), 0u);
    }
}

// A rate or scale that is zero, negative, NaN or infinite loads as 30 and 1.0 respectively. Valid
// values pass through unchanged.
TEST_F(MovieDataTest, RatesOfZeroOrLessOrNaNAreReplaced) {
    struct Case {
        float rate, scale, wantRate, wantScale;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 30.0f, 1.0f},         {-12.0f, -1.0f, 30.0f, 1.0f}, {NAN, NAN, 30.0f, 1.0f},
        {INFINITY, INFINITY, 30.0f, 1.0f}, {60.0f, 0.5f, 60.0f, 0.5f},
    };
    for (const Case& c : cases) {
        MovieData src;
        src.header.frameRate = c.rate;
        src.header.timeScale = c.scale;
        MovieData movie;
        // The source header is saved unchanged, so the replacement happens in LoadMovieData, not
        // in saving.
        MemoryFile file(SaveBytes(src));
        ASSERT_TRUE(LoadMovieData(&file, &movie, 0));
        EXPECT_EQ(movie.header.frameRate, c.wantRate);
        EXPECT_EQ(movie.header.timeScale, c.wantScale);
    }
}

// Keyframe sound ids and element symbol ids are resolved against this two-symbol movie: image 5
// and sound 6.
TEST_F(MovieDataTest, ResolutionOfIds) {
    MovieData movie;
    AddSymbol(movie, static_cast<TestImageSymbol*>(context.NewImageSymbol()), 5, "img");
    AddSymbol(movie, static_cast<TestSoundSymbol*>(context.NewSoundSymbol()), 6, "snd");
    struct Case {
        uint64_t soundId;
        uint64_t elementId;
        ISymbol* wantSound;
        ISymbol* wantElement;
    };
    const Case cases[] = {
        {6, 5, movie.symbols[1], movie.symbols[0]},
        {5, 6, nullptr, movie.symbols[1]},  // a keyframe sound resolves only to a sound symbol
        {99, 99, nullptr, nullptr},
        {0x100000006ull, 0x100000005ull, nullptr, nullptr},  // out of the id range
    };
    for (const Case& c : cases) {
        Timeline t;
        ASSERT_TRUE(LoadTimelineBytes(&movie, TimelineBytes(SymbolElementBytes(c.elementId), "", c.soundId), &t));
        FrameData* f = t.layers[0]->frames[0];
        EXPECT_EQ(Val(f->record.sound.sound), c.wantSound);
        EXPECT_EQ(Val(Rec<ElementSymbol>(f->elements[0])->symbol), c.wantElement);
        // Saved back: the id of what was resolved, 0 for nothing.
        MemoryFile out;
        ASSERT_TRUE(SaveTimeline(&movie, &out, &t));
        uint64_t soundId, elementId;
        // The saved ids are read back from the fixed TimelineBytes offsets: the sound id at 96 and
        // the element's symbol id at 244.
        std::memcpy(&soundId, &out.bytes[kFrameAt + 44], 8);
        std::memcpy(&elementId, &out.bytes[kElementAt + 116], 8);
        EXPECT_EQ(soundId, c.wantSound ? c.wantSound->record.id : 0u);
        EXPECT_EQ(elementId, c.wantElement ? c.wantElement->record.id : 0u);
    }
}

// The timeline is saved and loaded against the same movie, and the symbol pointers come back. A
// save cut short by writeLimit must fail.
TEST_F(MovieDataTest, SaveThenLoadKeepsReferencesAndShortWritesLeaveItResolved) {
    MovieData movie;
    BuildFixture(context, movie);
    Timeline* scene = movie.scenes[0];
    FrameData* f = scene->layers[0]->frames[0];
    ISymbol* sound = f->record.sound.sound;
    ISymbol* placed = Rec<ElementSymbol>(f->elements[3])->symbol;

    MemoryFile out;
    ASSERT_TRUE(SaveTimeline(&movie, &out, scene));
    Timeline copy;
    MemoryFile in(out.bytes);
    ASSERT_TRUE(LoadTimeline(&movie, &in, &copy));
    EXPECT_EQ(Val(copy.layers[0]->frames[0]->record.sound.sound), sound);
    EXPECT_EQ(Val(Rec<ElementSymbol>(copy.layers[0]->frames[0]->elements[3])->symbol), placed);
    EXPECT_EQ(std::memcmp(copy.record.reserved, scene->record.reserved, 16), 0);

    // Limits of 0, 30 and 200 bytes, and one byte short of the full size. The last makes only the
    // final write fail.
    for (uint64_t limit : {uint64_t(0), uint64_t(30), uint64_t(200), uint64_t(out.bytes.size() - 1)}) {
        MemoryFile shortFile;
        shortFile.writeLimit = limit;
        EXPECT_FALSE(SaveTimeline(&movie, &shortFile, scene)) << limit;
        // After each failed save the frame still points at the same symbols, so no failure path
        // leaves ids in place of pointers.
        EXPECT_EQ(Val(f->record.sound.sound), sound);
        EXPECT_EQ(Val(Rec<ElementSymbol>(f->elements[3])->symbol), placed);
    }
}

// Every fixed-width text field is filled with no terminator, and runtime-only fields are set,
// before saving. After loading, each text field is cut one byte short of its width, and the
// runtime fields read zero.
TEST_F(MovieDataTest, LoadedNamesAreTerminatedAndRuntimeFieldsCleared) {
    // A symbol name filling its whole field.
    MovieData src;
    auto* image = AddSymbol(src, static_cast<TestImageSymbol*>(context.NewImageSymbol()), 1, "");
    std::memset(image->record.name, 'n', sizeof(image->record.name));
    std::memset(image->record.className, 'c', sizeof(image->record.className));
    image->fileName = "a";
    auto* scene = new Timeline;
    src.scenes.push_back(scene);
    FrameData* f = AddFrame(scene);
    std::memset(scene->layers[0]->record.name, 'l', 16);
    std::memset(f->record.label, 'f', 16);
    ElementHolder* obj = AddElement(f, kTagObject);
    Rec<ElementObject>(obj)->stateBits = 0x1234;
    Rec<ElementObject>(obj)->ref = 77;
    std::memset(obj->element->name, 'i', 32);
    ElementHolder* img = AddElement(f, kTagImage);
    Rec<ElementImage>(img)->texture = 0x10001;
    ElementHolder* label = AddElement(f, kTagLabel);
    std::memset(Rec<ElementLabel>(label)->fontName, 'F', 16);
    label->extra = {'a', 'b'};
    ElementHolder* poly = AddElement(f, kTagPolyline);
    Rec<ElementPolyline>(poly)->pointCount = 1000;
    poly->extra.assign(24, 0);

    MovieData movie;
    MemoryFile file(SaveBytes(src));
    ASSERT_TRUE(LoadMovieData(&file, &movie, 0));
    // A 64-byte name field loads as 63 characters, and the 32-byte class name as 31.
    EXPECT_EQ(std::strlen(movie.symbols[0]->record.name), 63u);
    EXPECT_EQ(std::strlen(movie.symbols[0]->record.className), 31u);
    FrameData* g = movie.scenes[0]->layers[0]->frames[0];
    EXPECT_EQ(std::strlen(movie.scenes[0]->layers[0]->record.name), 15u);
    EXPECT_EQ(std::strlen(g->record.label), 15u);
    EXPECT_EQ(std::strlen(g->elements[0]->element->name), 31u);
    // The object's stateBits and ref, and the image's texture, are saved as set but load as zero.
    EXPECT_EQ(Val(Rec<ElementObject>(g->elements[0])->stateBits), 0u);
    EXPECT_EQ(Rec<ElementObject>(g->elements[0])->ref, 0u);
    EXPECT_EQ(Val(Rec<ElementImage>(g->elements[1])->texture), 0u);
    EXPECT_EQ(std::strlen(Rec<ElementLabel>(g->elements[2])->fontName), 15u);
    // The label's unterminated text {'a', 'b'} gains a terminator on load, and extraBytes counts
    // it: 3.
    EXPECT_EQ(g->elements[2]->extra, (Bytes{'a', 'b', 0}));
    EXPECT_EQ(g->elements[2]->element->extraBytes, 3u);
    // The point count comes from the extra bytes, not the stored 1000. Each point takes 8 bytes
    // (16 bytes for 2 in the fixture), so 24 bytes give 24 / 8 = 3.
    EXPECT_EQ(Rec<ElementPolyline>(g->elements[3])->pointCount, 3u);
}

// Defaults shared by all tags: unit scale, opaque white color, zero position and display. A
// symbol's first frame is 1.
TEST_F(MovieDataTest, NewElementDefaults) {
    for (uint32_t tag : kAllTags) {
        Element* e = NewElement(tag);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->length, GetElementLength(tag));
        EXPECT_EQ(e->tag, tag);
        EXPECT_EQ(e->scaleX, 1.0f);
        EXPECT_EQ(e->scaleY, 1.0f);
        EXPECT_EQ(e->color, 0xFFFFFFFFu);
        EXPECT_EQ(e->x, 0.0f);
        EXPECT_EQ(e->display, 0u);
        if (tag == kTagSymbol) {
            EXPECT_EQ(static_cast<ElementSymbol*>(e)->firstFrame, 1u);
        }
        FreeElement(e);
    }
    // Unknown tags produce no element.
    EXPECT_EQ(NewElement(0), nullptr);
    EXPECT_EQ(NewElement(0x43495201), nullptr);
}

// Pins the record layout: each setter writes bytes 0x11 to 0x44 into one field, and the test
// checks the first and last byte at the field's expected offset.
TEST_F(MovieDataTest, FieldOffsets) {
    struct Case {
        uint32_t tag;
        size_t offset;
        std::function<void(Element*)> set;
    };
    const Case cases[] = {
        {kTagCircle, 76, [](Element* e) { std::memcpy(&e->offsetR, "\x11\x22\x33\x44", 4); }},
        {kTagCircle, 80, [](Element* e) { e->extraBytes = 0x44332211; }},
        {kTagCircle, 128,
         [](Element* e) { std::memcpy(&static_cast<ElementCircle*>(e)->radius, "\x11\x22\x33\x44", 4); }},
        {kTagLabel, 136, [](Element* e) { static_cast<ElementLabel*>(e)->fontSize = 0x44332211; }},
        {kTagLabel, 140,
         [](Element* e) {
             auto* l = static_cast<ElementLabel*>(e);
             l->textAlign = 0x11;
             l->shrinkMode = 0x22;
             l->resolution = 0x33;
             l->unused2 = 0x44;
         }},
        {kTagLabel, 148,
         [](Element* e) { std::memcpy(static_cast<ElementLabel*>(e)->fontName, "\x11\x22\x33\x44", 4); }},
        {kTagLine, 132, [](Element* e) { std::memcpy(&static_cast<ElementLine*>(e)->endY, "\x11\x22\x33\x44", 4); }},
        {kTagSymbol, 116, [](Element* e) { static_cast<ElementSymbol*>(e)->symbolId = 0x44332211; }},
        {kTagSymbol, 140, [](Element* e) { static_cast<ElementSymbol*>(e)->firstFrame = 0x44332211; }},
        {kTagSymbol, 144, [](Element* e) { static_cast<ElementSymbol*>(e)->playFlags = 0x44332211; }},
        {kTagTriangle, 140,
         [](Element* e) { std::memcpy(&static_cast<ElementTriangle*>(e)->y2, "\x11\x22\x33\x44", 4); }},
        {kTagRectangle, 124, [](Element* e) { static_cast<ElementRectangle*>(e)->fillColor = 0x44332211; }},
        {kTagImage, 116, [](Element* e) { static_cast<ElementImage*>(e)->texture = 0x44332211; }},
        {kTagPolyline, 128, [](Element* e) { static_cast<ElementPolyline*>(e)->pointCount = 0x44332211; }},
        {kTagObject, 124, [](Element* e) { static_cast<ElementObject*>(e)->ref = 0x44332211; }},
    };
    // The check is a byte view of the record. It assumes a little-endian host for the integer
    // setters, whose low byte 0x11 must come first.
    for (const Case& c : cases) {
        Element* e = NewElement(c.tag);
        c.set(e);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(e);
        EXPECT_EQ(bytes[c.offset], 0x11) << c.tag << "@" << c.offset;
        EXPECT_EQ(bytes[c.offset + 3], 0x44) << c.tag << "@" << c.offset;
        FreeElement(e);
    }
}

// CopyTimeline appends layers to the destination, so the copy keeps its own first layer and the
// source's layers follow it.
TEST_F(MovieDataTest, CopiesAreDeepAndShareSymbols) {
    MovieData movie;
    BuildFixture(context, movie);
    Timeline* scene = movie.scenes[0];
    Timeline copy;
    copy.layers.push_back(new LayerData);
    ASSERT_TRUE(CopyTimeline(scene, &copy));
    ASSERT_EQ(copy.layers.size(), 1 + scene->layers.size());
    // The timeline record, reserved bytes included, is copied byte for byte.
    EXPECT_EQ(std::memcmp(&copy.record, &scene->record, sizeof(TimelineRecord)), 0);
    FrameData* a = scene->layers[0]->frames[0];
    FrameData* b = copy.layers[1]->frames[0];
    EXPECT_NE(a, b);
    EXPECT_EQ(std::memcmp(&a->record, &b->record, sizeof(KeyframeRecord)), 0);
    EXPECT_EQ(a->path, b->path);
    EXPECT_EQ(a->script, b->script);
    ASSERT_EQ(a->elements.size(), b->elements.size());
    for (size_t i = 0; i < a->elements.size(); ++i) {
        // Each element is a new allocation with the same bytes, while ElementSymbol pointers
        // inside the records are copied as they are, so both timelines refer to the same symbols.
        EXPECT_NE(a->elements[i]->element, b->elements[i]->element);
        EXPECT_EQ(std::memcmp(a->elements[i]->element, b->elements[i]->element, a->elements[i]->element->length), 0);
        EXPECT_EQ(a->elements[i]->extra, b->elements[i]->extra);
    }

    ElementHolder holder;
    holder.element = NewElement(kTagCircle);
    CopyElement(&holder, a->elements[1]);  // replaces the circle
    EXPECT_EQ(holder.element->tag, static_cast<uint32_t>(kTagLabel));
    EXPECT_EQ(holder.extra, a->elements[1]->extra);
}

// A copy gives the source's bytes and extra bytes whatever the destination held: a record of the same tag (taken in
// place), of another tag, none; extra bytes more, fewer or none on either side. A record lent from the stack equals
// NewElement's.
TEST(CopyElementTest, GivesTheSourceWhateverTheDestinationHeld) {
    // Each case pairs a source tag with a destination tag, or with no destination record when `to`
    // is 0, and gives both sides' extra bytes.
    const struct {
        uint32_t from, to;  // to 0: no record
        std::vector<uint8_t> fromExtra, toExtra;
    } cases[] = {
        {kTagSymbol, kTagSymbol, {}, {}},
        {kTagSymbol, kTagSymbol, {}, {1, 2, 3}},
        {kTagLabel, kTagLabel, {'a', 0}, {}},
        {kTagLabel, kTagLabel, {'a', 'b', 0}, {'c', 0}},
        {kTagCircle, kTagLabel, {}, {'c', 0}},
        {kTagLabel, kTagCircle, {'a', 0}, {}},
        {kTagRectangle, 0, {}, {}},
        {kTagPolyline, 0, {0, 0, 128, 63}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " over " << c.to);
        ElementHolder source, destination;
        // This test uses TEST, not TEST_F, so no TestContext is installed while these elements are
        // made and copied.
        source.element = NewElement(c.from);
        source.element->x = 12.5f;
        std::strcpy(source.element->name, "copied");
        source.extra = c.fromExtra;
        if (c.to) {
            destination.element = NewElement(c.to);
            destination.element->y = 3.0f;
            std::strcpy(destination.element->name, "replaced");
        }
        destination.extra = c.toExtra;
        // The second round copies over a destination that now holds a record with the source's own
        // tag, which covers the in-place path.
        for (int round = 0; round < 2; ++round) {
            CopyElement(&destination, &source);
            ASSERT_NE(destination.element, nullptr);
            ASSERT_NE(destination.element, source.element);
            // The whole record is compared, so the destination's earlier y and name must be gone.
            EXPECT_EQ(std::memcmp(destination.element, source.element, GetElementLength(c.from)), 0);
            EXPECT_EQ(destination.extra, c.fromExtra);
            EXPECT_EQ(source.extra, c.fromExtra);
            destination.element->x = -1.0f;  // a working copy moved, restored again
            destination.extra = c.toExtra;
        }
        EXPECT_EQ(source.element->x, 12.5f);

        // A LentElement's record must equal NewElement's defaults for the same tag.
        LentElement lent(c.from);
        ASSERT_NE(lent.holder.element, nullptr);
        Element* made = NewElement(c.from);
        EXPECT_EQ(std::memcmp(lent.holder.element, made, GetElementLength(c.from)), 0);
        FreeElement(made);
    }
    // An unknown tag lends no record.
    EXPECT_EQ(LentElement(999).holder.element, nullptr);
    ElementSymbol small;
    // The preset must refuse a label into a buffer the size of an ElementSymbol.
    EXPECT_FALSE(PresetElementRecord(&small, kTagLabel, sizeof(small)));
}

// Clip a places clip b and b places a back. Replacing in a must reach b's frame through the
// placement and still end.
TEST_F(MovieDataTest, ReplaceSymbolDescendsIntoPlacedClips) {
    MovieData movie;
    auto* a = AddSymbol(movie, static_cast<TestMovieClipSymbol*>(context.NewMovieClipSymbol()), 1, "a");
    auto* b = AddSymbol(movie, static_cast<TestMovieClipSymbol*>(context.NewMovieClipSymbol()), 2, "b");
    ISymbol* x = AddSymbol(movie, context.NewImageSymbol(), 3, "x");
    ISymbol* y = AddSymbol(movie, context.NewImageSymbol(), 4, "y");
    ISymbol* s = AddSymbol(movie, context.NewSoundSymbol(), 5, "s");
    ISymbol* t = AddSymbol(movie, context.NewSoundSymbol(), 6, "t");
    FrameData* fa = AddFrame(&a->timeline);
    fa->record.sound.sound = s;
    Rec<ElementSymbol>(AddElement(fa, kTagSymbol))->symbol = b;
    FrameData* fb = AddFrame(&b->timeline);
    fb->record.sound.sound = s;
    Rec<ElementSymbol>(AddElement(fb, kTagSymbol))->symbol = x;
    Rec<ElementSymbol>(AddElement(fb, kTagSymbol))->symbol = a;  // a cycle
    AddElement(fb, kTagSymbol);                                  // no symbol

    // Two replacements: an image placed by b, and the sound on both clips' keyframes.
    ReplaceSymbolInTimeline(a, x, y);
    ReplaceSymbolInTimeline(a, s, t);
    EXPECT_EQ(Val(Rec<ElementSymbol>(fb->elements[0])->symbol), y);
    EXPECT_EQ(Val(fa->record.sound.sound), t);
    EXPECT_EQ(Val(fb->record.sound.sound), t);
    ReplaceSymbolInTimeline(y, y, x);  // not a clip: left alone
    EXPECT_EQ(Val(Rec<ElementSymbol>(fb->elements[0])->symbol), y);
}

// A file-name body is one length byte followed by the name, so names of 0 to 255 characters save
// and 256 does not.
TEST_F(MovieDataTest, FileNameBodies) {
    struct Case {
        size_t length;
        bool saves;
    };
    const Case cases[] = {{0, true}, {1, true}, {255, true}, {256, false}};
    for (const Case& c : cases) {
        TestSoundSymbol sound(&context);
        sound.fileName.assign(c.length, 'w');
        MemoryFile out;
        ASSERT_EQ(sound.Save(nullptr, &out), c.saves) << c.length;
        if (!c.saves) continue;
        // The body's size is c.length + 1: the length byte, then the characters with no
        // terminator.
        EXPECT_EQ(out.bytes.size(), c.length + 1);
        TestSoundSymbol back(&context);
        MemoryFile in(out.bytes);
        ASSERT_TRUE(back.Load(nullptr, &in));
        EXPECT_EQ(back.fileName, sound.fileName);
        EXPECT_EQ(context.loadFileCalls.back().name, sound.fileName);
        EXPECT_EQ(context.loadFileCalls.back().prefixed, 1);
        // With the last byte removed the body is short, so loading fails. For length 0, the only
        // byte removed is the length byte itself.
        MemoryFile cut(Bytes(out.bytes.begin(), out.bytes.end() - 1));
        EXPECT_FALSE(back.Load(nullptr, &cut));
        MemoryFile shortWrite;
        // The write limit allows one byte fewer than the body needs.
        shortWrite.writeLimit = c.length;
        EXPECT_FALSE(sound.Save(nullptr, &shortWrite));
    }
}

// Library movies come from files through the movie manager.
class LibraryTest : public MovieDataTest {
protected:
    // mkdtemp replaces the XXXXXX in `pattern` in place. The context's resource directory then
    // points the movie manager at this directory.
    void SetUp() override {
        char pattern[] = "/tmp/kelo_movie_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        context.resourceDir = dir;
    }
    void TearDown() override {
        // Only the files written through Write are removed, which leaves the directory empty for
        // rmdir.
        for (const std::string& f : files) unlink(f.c_str());
        rmdir(dir.c_str());
    }
    void Write(const std::string& name, const Bytes& bytes) {
        files.push_back(dir + "/" + name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any load reads the file.
        std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string dir;
    std::vector<std::string> files;
};

// The main movie has one library and three image entries that name library symbols. Only an exact
// name with a valid library index resolves.
TEST_F(LibraryTest, SymbolsComeFromLibrariesByExactName) {
    {
        MovieData lib;
        AddSymbol(lib, static_cast<TestImageSymbol*>(context.NewImageSymbol()), 1, "Hero")->fileName = "hero.png";
        Write("lib.kelo", SaveBytes(lib));
    }
    ByteWriter w;
    // Header: length 52, reserved 0, one library, three symbols and one scene, then rate 30 and
    // scale 1. The remaining header words are zero.
    w.U32(52);
    w.U32(0);
    w.U32(1);
    w.U32(3);
    w.U32(1);
    w.F32(30);
    w.F32(1);
    w.U32(0);
    w.U32(0);
    w.Zeros(16);
    // The library entry: a length of 260, then a 256-byte file name relative to the resource
    // directory.
    w.U32(260);
    w.Text("lib.kelo", 256);
    const char* names[] = {"Hero", "hero", "Hero"};
    // Index 1 names the first library. Index 3 is past the one library that exists.
    const uint32_t libraries[] = {1, 1, 3};
    for (int i = 0; i < 3; ++i) {
        // Symbol entries with ids 7, 8 and 9. Each has no body, since the symbol comes from the
        // library.
        w.U32(112);
        w.U32(kSymbolImage);
        w.U32(7 + i);
        w.U32(libraries[i]);
        w.Text(names[i], 64);
        w.Text("", 32);
    }
    // The scene places id 7, the main movie's own id for the borrowed "Hero".
    const Bytes scene = TimelineBytes(SymbolElementBytes(7), "");
    w.Raw(scene.data(), scene.size());
    Write("main.kelo", w.b);

    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    ASSERT_NE(movies, nullptr);
    MovieHandle main = movies->Acquire("main.kelo", 0);
    MovieData* movie = movies->Get(main);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->symbols.size(), 3u);
    ASSERT_EQ(movie->libraries.size(), 1u);
    ISymbol* hero = FindLibrarySymbol(movie->libraries[0], "Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(movie->symbols[0], hero);
    // "hero" differs from "Hero" only in case and gets no symbol.
    EXPECT_EQ(movie->symbols[1], nullptr);  // case-sensitive
    EXPECT_EQ(movie->symbols[2], nullptr);  // library index out of range
    EXPECT_EQ(FindLibrarySymbol(movie->libraries[0], "HERO"), nullptr);
    EXPECT_EQ(FindLibrarySymbol(0, "Hero"), nullptr);
    EXPECT_FALSE(IsOwnSymbol(movie, 0));
    // The borrowed symbol is known here by this movie's id.
    EXPECT_EQ(Val(Rec<ElementSymbol>(movie->scenes[0]->layers[0]->frames[0]->elements[0])->symbol), hero);
    // Saving writes back the same bytes, so borrowed entries keep their ids, library indices and
    // names, and the scene keeps id 7.
    EXPECT_EQ(SaveBytes(*movie), w.b);
    movies->Release(main);  // releases the library too; its symbol is deleted there only
}

}  // namespace
}  // namespace kelo
