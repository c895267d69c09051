// Texture manager: entry keys, pack lists and descriptions, frame entries, and (with a GL context) image loading,
// pixel upload and read-back, and atlas reloading.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/image_decode.h"
#include "platform/render/texture_manager.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_png.h"

namespace {

using kelo::ScopedContext;
using kelo::TestContext;
using Handle = TextureMgr::HandleType;

// Builds a parameter block with every field the key comparison below looks at; the fields left out
// default to zero, so a plain image needs only its kind.
TextureParams TextureManagerParams(uint32_t kind, float w = 0, float h = 0, int16_t font = 0, int16_t align = 0,
                                   float outline = 0) {
    TextureParams p;
    p.kind = kind, p.width = w, p.height = h, p.fontSize = font, p.alignment = align, p.outlineWidth = outline;
    return p;
}

// One frame object with the four members the pack parser reads; the defaults describe an untrimmed
// 8x8 frame at the atlas origin, inside the 16x16 atlas that PackJson gives by default.
std::string FrameJson(const std::string& name, const std::string& frame = "[0,0,8,8]",
                      const std::string& trim = "[0,0,8,8]", const std::string& size = "[8,8]") {
    return "{\"fileName\":\"" + name + "\",\"frame\":" + frame + ",\"sourceColorRect\":" + trim +
           ",\"sourceSize\":" + size + "}";
}

// Wraps the frames in a description with exactly one record under "dict", whose metadata names the
// atlas file and its pixel size.
std::string PackJson(const std::vector<std::string>& frames, const std::string& atlas = "atlas.png",
                     const std::string& size = "[16,16]") {
    std::string list;
    // Joins with commas, with no comma before the first element: {"x","y"} gives "x,y".
    for (const auto& f : frames) list += (list.empty() ? "" : ",") + f;
    return "{\"dict\":[{\"frames\":[" + list + "],\"metadata\":{\"textureFileName\":\"" + atlas +
           "\",\"size\":" + size + "}}]}";
}

// Entries in use with exactly this name.
int CountNamed(const TextureMgr& mgr, const std::string& name) {
    int n = 0;
    for (uint32_t i = 0; i < mgr.GetSlotCount(); ++i) {
        const TextureMgr::Entry* e = mgr.GetEntryAt(i);
        if (e->generation != 0 && e->named && e->name == name) ++n;
    }
    return n;
}

// Members are built in declaration order and destroyed in reverse, so mgr_ goes first while scope_
// still holds platform_, and the temporary directory outlives all of them.
class TextureMgrTest : public ::testing::Test {
protected:
    // Relative texture and pack names in these tests are written under this directory.
    void SetUp() override { platform_.resourceDir = dir_.path(); }

    kelo_test::TempDir dir_;
    TestContext platform_;
    ScopedContext scope_{&platform_};
    TextureMgr mgr_;
};

// Each case acquires two names with their parameter blocks; they share one entry only when name
// and block match under that kind's name rule.
TEST_F(TextureMgrTest, NamesAndParameterBlocksAsKeys) {
    const struct {
        const char* what;
        TextureParams pa;
        const char* a;
        TextureParams pb;
        const char* b;
        bool same;
    } cases[] = {
        {"image names ignore case", TextureManagerParams(kTextureImage), "UI/Button.PNG",
         TextureManagerParams(kTextureImage), "ui/button.png", true},
        {"blank names ignore case", TextureManagerParams(kTextureBlank, 4, 4), "Buf",
         TextureManagerParams(kTextureBlank, 4, 4), "BUF", true},
        {"text names compare exactly", TextureManagerParams(kTextureText, 100, 20, 12), "Hello",
         TextureManagerParams(kTextureText, 100, 20, 12), "hello", false},
        {"same text shares", TextureManagerParams(kTextureText, 100, 20, 12), "Hello",
         TextureManagerParams(kTextureText, 100, 20, 12), "Hello", true},
        {"kind differs", TextureManagerParams(kTextureImage), "a.png", TextureManagerParams(kTextureBlank), "a.png",
         false},
        {"width differs", TextureManagerParams(kTextureBlank, 4, 4), "b", TextureManagerParams(kTextureBlank, 5, 4),
         "b", false},
        {"font size differs", TextureManagerParams(kTextureText, 1, 1, 12), "t",
         TextureManagerParams(kTextureText, 1, 1, 13), "t", false},
        {"alignment differs", TextureManagerParams(kTextureText, 1, 1, 12, 1), "t",
         TextureManagerParams(kTextureText, 1, 1, 12, 2), "t", false},
        {"outline differs", TextureManagerParams(kTextureText, 1, 1, 12, 1, 0), "t",
         TextureManagerParams(kTextureText, 1, 1, 12, 1, 1.5f), "t", false},
    };
    // A fresh manager per case, so reference counts start from zero and no earlier entry can
    // match.
    for (const auto& c : cases) {
        TextureMgr mgr;
        Handle a = mgr.Acquire(c.a, c.pa);
        Handle b = mgr.Acquire(c.b, c.pb);
        EXPECT_EQ(a == b, c.same) << c.what;
        // A shared entry was acquired twice, so it counts 2; separate entries count 1 each.
        EXPECT_EQ(mgr.GetEntry(a)->references, c.same ? 2u : 1u) << c.what;
    }
}

// This fixture has no GL context: the handle is valid, but there is no texture record and nothing
// to read back.
TEST_F(TextureMgrTest, NoGlContextLoadsNothingAndTriesAgainLater) {
    dir_.Write("a.png", kelo_test::EncodePng(1, 1, {1, 2, 3, 255}));
    Handle h = mgr_.Acquire("a.png", TextureManagerParams(kTextureImage));
    EXPECT_EQ(mgr_.GetTexture(h), nullptr);
    EXPECT_FALSE(mgr_.IsLoaded(*mgr_.GetEntry(h)));
    std::vector<uint8_t> out(4);
    EXPECT_FALSE(mgr_.ReadPixels(*mgr_.GetEntry(h), out.data()));
}

TEST_F(TextureMgrTest, PackListBuildsListedPacksOnly) {
    dir_.Write("media/imagepack/a.json", PackJson({FrameJson("f1.png"), FrameJson("f2.png", "[8,8,8,8]")}));
    dir_.Write("media/imagepack/b.json", PackJson({FrameJson("g.png")}));
    dir_.Write("media/imagepack/c.json", PackJson({FrameJson("h.png")}));
    dir_.Write("media/imagepack/pack.xml",
               "<packs>\n"
               "  <list fileName=\"a.json\" root=\"ui/\"/>\n"
               "  <list fileName=\"b.json\"/>\n"
               "  <list root=\"x/\"/>\n"
               "  <other fileName=\"c.json\" root=\"c/\"/>\n"
               "</packs>\n");
    EXPECT_TRUE(mgr_.LoadPackLists());
    ASSERT_EQ(mgr_.GetPacks().records.size(), 1u);
    const PackRecord& r = mgr_.GetPacks().records[0];
    EXPECT_EQ(r.path, "media/imagepack/a.json");
    EXPECT_EQ(r.root, "ui/");
    EXPECT_EQ(r.atlasFile, "atlas.png");
    ASSERT_EQ(r.frames.size(), 2u);
    // The second frame's rectangle starts at x 8; the atlas width comes from the record's metadata
    // size of 16.
    EXPECT_EQ(r.frames[1].geometry.frameX, 8.0f);
    EXPECT_EQ(r.frames[1].geometry.atlasWidth, 16.0f);

    // The atlas entry is named by the description's folder plus its textureFileName.
    const std::string atlasName = "media/imagepack/atlas.png";
    Handle atlas = mgr_.Find(zelk::HashName(atlasName.c_str()), atlasName.c_str(), nullptr);
    ASSERT_NE(atlas, 0u);
    EXPECT_EQ(mgr_.GetEntry(atlas)->references, 2u);  // one per frame
    // A frame's name is the root plus its fileName; "UI/F2.PNG" still finds "ui/f2.png", as image
    // names ignore case.
    for (const char* frame : {"ui/f1.png", "UI/F2.PNG"}) {
        Handle h = mgr_.Find(zelk::HashName(frame), frame, nullptr);
        ASSERT_NE(h, 0u) << frame;
        const Tex2D* payload = mgr_.GetEntry(h)->resource;
        ASSERT_NE(payload->packFrame, nullptr);
        // alias holds the raw value of the atlas's handle.
        EXPECT_EQ(payload->alias, atlas.value);
        EXPECT_EQ(payload->packFrame->atlasName, atlasName);
    }
    EXPECT_EQ(CountNamed(mgr_, "g.png"), 0);
    EXPECT_EQ(CountNamed(mgr_, "c/h.png"), 0);
}

TEST_F(TextureMgrTest, BadPackListsFail) {
    std::string deep;
    // 2000 opening tags that are never closed.
    for (int i = 0; i < 2000; ++i) deep += "<a>";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {{"not XML", "<packs><list fileName=\"a.json\""},
                 {"no root element", "<!-- nothing -->"},
                 {"nested too deeply", deep}};
    for (const auto& c : cases) {
        dir_.Write("list.xml", c.text);
        EXPECT_FALSE(mgr_.LoadPackList("list.xml")) << c.what;
    }
    // A missing file fails like a malformed one, and no failure leaves a record behind.
    EXPECT_FALSE(mgr_.LoadPackList("missing.xml"));
    EXPECT_TRUE(mgr_.GetPacks().records.empty());
}

// The frame under test comes first and a good "last.png" second, so a skipped frame must not stop
// the parsing of those after it.
TEST_F(TextureMgrTest, FramesWithBadMembersAreSkipped) {
    const struct {
        const char* what;
        std::string frame;
    } cases[] = {
        {"good", FrameJson("ok.png")},
        {"real numbers", FrameJson("ok.png", "[0.5,1.5,2,3]", "[0,0,2.5,3]", "[2.5,3.0]")},
        {"fileName not a string",
         "{\"fileName\":7,\"frame\":[0,0,8,8],\"sourceColorRect\":[0,0,8,8],\"sourceSize\":[8,8]}"},
        {"fileName missing", "{\"frame\":[0,0,8,8],\"sourceColorRect\":[0,0,8,8],\"sourceSize\":[8,8]}"},
        {"frame missing", "{\"fileName\":\"a\",\"sourceColorRect\":[0,0,8,8],\"sourceSize\":[8,8]}"},
        {"frame too short", FrameJson("a", "[0,0,8]")},
        {"frame of strings", FrameJson("a", "[\"0\",0,8,8]")},
        {"frame an object", FrameJson("a", "{\"x\":0}")},
        {"frame outside the atlas", FrameJson("a", "[10,0,8,8]")},
        {"negative frame", FrameJson("a", "[-1,0,8,8]")},
        {"negative size", FrameJson("a", "[0,0,-8,8]")},
        {"huge number", FrameJson("a", "[0,0,1e300,8]")},
        {"trim missing", "{\"fileName\":\"a\",\"frame\":[0,0,8,8],\"sourceSize\":[8,8]}"},
        {"trim negative size", FrameJson("a", "[0,0,8,8]", "[0,0,-1,8]")},
        {"sourceSize too short", FrameJson("a", "[0,0,8,8]", "[0,0,8,8]", "[8]")},
        {"sourceSize not an array", FrameJson("a", "[0,0,8,8]", "[0,0,8,8]", "8")},
        {"frame not an object", "[1,2,3]"},
    };
    for (const auto& c : cases) {
        // Each case gets its own directory, so no earlier description can be read by mistake.
        kelo_test::TempDir dir;
        platform_.resourceDir = dir.path();
        dir.Write("p.json", PackJson({c.frame, FrameJson("last.png", "[8,8,8,8]")}));
        TexturePack pack;
        // A record is kept with its bad frames dropped, so AddPack still succeeds; "frame outside
        // the atlas" fails because 10 + 8 = 18 exceeds the atlas width of 16.
        EXPECT_TRUE(TexturePack::AddPack(&pack, "p.json", "")) << c.what;
        ASSERT_EQ(pack.records.size(), 1u) << c.what;
        const bool good = std::string(c.what) == "good" || std::string(c.what) == "real numbers";
        ASSERT_EQ(pack.records[0].frames.size(), good ? 2u : 1u) << c.what;
        EXPECT_EQ(pack.records[0].frames.back().fileName, "last.png") << c.what;
    }
}

// Each description fails; the records column counts what AddPack kept before failing, and in the
// last case the first record was already added when the second lacked its metadata.
TEST_F(TextureMgrTest, DescriptionsWithBadRecordsFail) {
    const std::string frames = "[" + FrameJson("a.png") + "]";
    const struct {
        const char* what;
        std::string text;
        size_t records;  // records kept
    } cases[] = {
        {"not JSON", "{\"dict\":[", 0},
        {"empty file", "", 0},
        {"root not an object", "[1,2]", 0},
        {"dict missing", "{\"frames\":[]}", 0},
        {"dict not an array", "{\"dict\":{}}", 0},
        {"metadata missing", "{\"dict\":[{\"frames\":" + frames + "}]}", 0},
        {"textureFileName missing", "{\"dict\":[{\"frames\":" + frames + ",\"metadata\":{\"size\":[16,16]}}]}", 0},
        {"textureFileName a number",
         "{\"dict\":[{\"frames\":" + frames + ",\"metadata\":{\"textureFileName\":3,\"size\":[16,16]}}]}", 0},
        {"size zero",
         "{\"dict\":[{\"frames\":" + frames + ",\"metadata\":{\"textureFileName\":\"t.png\",\"size\":[0,16]}}]}", 0},
        {"second record bad, first kept",
         "{\"dict\":[{\"frames\":" + frames +
             ",\"metadata\":{\"textureFileName\":\"t.png\",\"size\":[16,16]}},"
             "{\"frames\":" +
             frames + "}]}",
         1},
    };
    for (const auto& c : cases) {
        dir_.Write("bad.json", c.text);
        TexturePack pack;
        EXPECT_FALSE(TexturePack::AddPack(&pack, "bad.json", "r/")) << c.what;
        EXPECT_EQ(pack.records.size(), c.records) << c.what;
    }
    TexturePack pack;
    dir_.Write("empty.json", "{\"dict\":[]}");
    // An empty "dict" is valid: success with no records.
    EXPECT_TRUE(TexturePack::AddPack(&pack, "empty.json", ""));
    EXPECT_TRUE(pack.records.empty());
}

// Building the same description twice keeps a single record and a single frame entry; the return
// is 1 for each of these one-record packs and 0 for a missing file.
TEST_F(TextureMgrTest, PackAddedTwiceMakesFramesOnce) {
    dir_.Write("packs/a.json", PackJson({FrameJson("f.png")}));
    EXPECT_EQ(mgr_.BuildPack("packs/a.json", "r/"), 1);
    EXPECT_EQ(mgr_.BuildPack("packs/a.json", "r/"), 1);
    EXPECT_EQ(mgr_.GetPacks().records.size(), 1u);
    EXPECT_EQ(CountNamed(mgr_, "r/f.png"), 1);
    EXPECT_EQ(mgr_.BuildPack("packs/missing.json", "r/"), 0);
    // A description beside the working directory has no folder: its records are kept, no frame entries made.
    dir_.Write("top.json", PackJson({FrameJson("t.png")}));
    EXPECT_EQ(mgr_.BuildPack("top.json", ""), 1);
    EXPECT_EQ(CountNamed(mgr_, "t.png"), 0);
}

// The frame's full name "p/atlas.png" equals the atlas entry's name, so two entries share one
// name.
TEST_F(TextureMgrTest, FrameNamedLikeItsAtlasDoesNotReferToItself) {
    // root "p/" + "atlas.png" is the atlas's own name.
    dir_.Write("p/a.json", PackJson({FrameJson("atlas.png")}));
    EXPECT_EQ(mgr_.BuildPack("p/a.json", "p/"), 1);
    Handle first = mgr_.Find(zelk::HashName("p/atlas.png"), "p/atlas.png", nullptr);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(mgr_.GetEntry(first)->resource, nullptr);  // the atlas, found before its frame
    EXPECT_EQ(CountNamed(mgr_, "p/atlas.png"), 2);
    // No entry's alias may be its own handle, which would make the frame resolve to itself.
    for (uint32_t i = 0; i < mgr_.GetSlotCount(); ++i) {
        const TextureMgr::Entry* e = mgr_.GetEntryAt(i);
        if (e->resource && e->resource->alias) {
            EXPECT_NE(e->resource->alias, mgr_.GetHandleAt(i).value);
        }
    }
}

// ---- with a GL context ---------------------------------------------------------------------------------------

class TextureMgrGlTest : public kelo::GlApiTest {
protected:
    // The base fixture can skip when the requested GL API is not available; the early return keeps
    // the members untouched in that case.
    void SetUp() override {
        kelo::GlApiTest::SetUp();
        if (IsSkipped()) return;
        platform_.resourceDir = dir_.path();
        mgr_.reset(new TextureMgr());
        // The pixel format is set before any texture is acquired.
        mgr_->SetPixelFormat(TexturePixelFormat::kRGBA8888);
    }
    void TearDown() override {
        mgr_.reset();  // textures go while their context is current
        kelo::GlApiTest::TearDown();
    }

    kelo_test::TempDir dir_;
    std::unique_ptr<TextureMgr> mgr_;
};

TEST_P(TextureMgrGlTest, ImageFileLoadsPremultipliedIntoPowerOfTwoTexture) {
    std::vector<uint8_t> rgba(3 * 5 * 4);
    // Every pixel is (200, 100, 50, 128) in a 3x5 image, so the texture rounds up to 4x8, giving
    // maxS 3/4 and maxT 5/8.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 1] = 100, rgba[i + 2] = 50, rgba[i + 3] = 128;
    dir_.Write("ui/img.png", kelo_test::EncodePng(3, 5, rgba));
    const struct {
        const char* what;
        std::string name;
    } cases[] = {{"relative", "ui/img.png"}, {"already under the resource directory", dir_.Join("ui/img.png")}};
    for (const auto& c : cases) {
        Handle h = mgr_->Acquire(c.name.c_str(), TextureManagerParams(kTextureImage));
        TextureRecord* record = mgr_->GetTexture(h);
        ASSERT_NE(record, nullptr) << c.what;
        ASSERT_NE(record->texture, nullptr) << c.what;
        EXPECT_NE(record->texture->Name(), 0u);
        EXPECT_EQ(record->width, 3.0f);
        EXPECT_EQ(record->height, 5.0f);
        EXPECT_FLOAT_EQ(record->maxS, 3.0f / 4.0f);
        EXPECT_FLOAT_EQ(record->maxT, 5.0f / 8.0f);
        EXPECT_EQ(record->premultiplied, 1);
        EXPECT_EQ(record->linear, 1);
        EXPECT_EQ(record->texture->PixelsWide(), 4u);
        EXPECT_EQ(record->texture->PixelsHigh(), 8u);
        std::vector<uint8_t> out(3 * 5 * 4);
        ASSERT_TRUE(mgr_->ReadPixels(*mgr_->GetEntry(h), out.data())) << c.what;
        EXPECT_EQ(out[0], 100);  // 200 * 128 / 255
        // 100 * 128 / 255 = 50.2, which gives 50; 50 * 128 / 255 = 25.1, which gives 25.
        EXPECT_EQ(out[1], 50);
        EXPECT_EQ(out[2], 25);
        EXPECT_EQ(out[3], 128);
        // Released so the second case acquires the image again.
        mgr_->Release(h);
    }
    ASSERT_FALSE(platform_.logLines.empty());
    // The load is logged by the relative name, even in the case given an absolute path.
    EXPECT_EQ(platform_.logLines[0], "LoadFile:ui/img.png");
}

TEST_P(TextureMgrGlTest, MissingOrBadImageLeavesNoTexture) {
    dir_.Write("bad.png", "not a png at all");
    // A header that declares a 100000x100000 image.
    dir_.Write("huge.bmp", kelo_test::BmpHeaderOnly(100000, 100000, 0));
    for (const char* name : {"missing.png", "bad.png", "huge.bmp"}) {
        Handle h = mgr_->Acquire(name, TextureManagerParams(kTextureImage));
        TextureRecord* record = mgr_->GetTexture(h);
        // A failed load may leave either no record or a record without a texture.
        EXPECT_TRUE(record == nullptr || record->texture == nullptr) << name;
    }
}

TEST_P(TextureMgrGlTest, ReadPixelsReturnsWhatSetPixelDataGave) {
    // Sizes that are and are not powers of two, plus a single pixel; 100x50 rounds up to 128x64.
    const struct { int w, h; } cases[] = {{100, 50}, {64, 32}, {1, 1}, {3, 7}};
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.w) * c.h * 4);
        // Bytes that differ from their neighbours, so a shifted row or channel would show.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 251);
        Handle h = mgr_->Acquire("buffer", TextureManagerParams(kTextureBlank, float(c.w), float(c.h)));
        TextureMgr::Entry& entry = *mgr_->GetEntry(h);
        TextureRecord* record = mgr_->GetTexture(h);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, float(c.w));
        EXPECT_EQ(record->height, float(c.h));
        // Cleared before the upload; the test then expects the bytes back exactly as given.
        record->premultiplied = 0;
        ASSERT_TRUE(mgr_->SetPixelData(entry, pixels.data())) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(record->maxS, float(c.w) / float(NextPowerOfTwo(uint32_t(c.w))));
        EXPECT_FLOAT_EQ(record->maxT, float(c.h) / float(NextPowerOfTwo(uint32_t(c.h))));
        EXPECT_EQ(record->texture->PixelsWide(), NextPowerOfTwo(uint32_t(c.w)));
        // Filled with 0xEE so that any byte ReadPixels leaves unwritten shows up.
        std::vector<uint8_t> out(pixels.size(), 0xEE);
        ASSERT_TRUE(mgr_->ReadPixels(entry, out.data()));
        EXPECT_EQ(out, pixels) << c.w << "x" << c.h;
        // A second upload refills the same texture.
        const uint32_t name = record->texture->Name();
        // Inverted so the second upload differs from the first in every byte.
        for (auto& b : pixels) b = uint8_t(255 - b);
        ASSERT_TRUE(mgr_->SetPixelData(entry, pixels.data()));
        EXPECT_EQ(record->texture->Name(), name);
        ASSERT_TRUE(mgr_->ReadPixels(entry, out.data()));
        EXPECT_EQ(out, pixels);
        mgr_->Release(h);
    }
}

TEST_P(TextureMgrGlTest, FrameFollowsItsAtlasThroughUnloadAndRemovePack) {
    // An all-white 16x16 atlas; the frame covers its right half of the top row of 8x8 cells.
    std::vector<uint8_t> atlas(16 * 16 * 4, 255);
    dir_.Write("packs/atlas.png", kelo_test::EncodePng(16, 16, atlas));
    dir_.Write("packs/a.json", PackJson({FrameJson("f.png", "[8,0,8,8]")}));
    ASSERT_EQ(mgr_->BuildPack("packs/a.json", "ui/"), 1);
    Handle frame = mgr_->Acquire("ui/f.png", TextureManagerParams(kTextureImage));
    TextureRecord* record = mgr_->GetTexture(frame);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->texture, nullptr);
    EXPECT_EQ(record->width, 16.0f);  // the atlas's record

    // Removing the pack without its records unloads the atlas, but the frame can still reach it
    // through its alias.
    EXPECT_TRUE(mgr_->RemovePack("a.json", false));
    const Handle atlasHandle = mgr_->Find(zelk::HashName("packs/atlas.png"), "packs/atlas.png", nullptr);
    ASSERT_NE(atlasHandle, 0u);
    EXPECT_FALSE(mgr_->IsLoaded(*mgr_->GetEntry(atlasHandle)));
    record = mgr_->GetTexture(frame);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->texture, nullptr);  // reloaded through the alias

    // Unloading everything drops the frame's atlas reference too; the next use acquires it again.
    mgr_->UnloadAll();
    EXPECT_EQ(mgr_->GetEntry(frame)->resource->alias, 0u);
    ASSERT_NE(mgr_->GetEntry(frame)->resource->packFrame, nullptr);
    record = mgr_->GetTexture(frame);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->texture, nullptr);

    // With true the records go too, and a second removal of the same pack finds nothing.
    EXPECT_TRUE(mgr_->RemovePack("a.json", true));
    EXPECT_TRUE(mgr_->GetPacks().records.empty());
    EXPECT_FALSE(mgr_->RemovePack("a.json", true));
}

TEST_P(TextureMgrGlTest, TextTexturesNeedARenderer) {
    // With no renderer set, the entry gets a record but no rasterised texture.
    Handle h = mgr_->Acquire("Hello", TextureManagerParams(kTextureText, 64, 16, 12));
    TextureRecord* record = mgr_->GetTexture(h);
    ASSERT_NE(record, nullptr);  // attached, not rasterised
    EXPECT_EQ(record->texture, nullptr);
    // The renderer copies the parameter width 64 into the record and sets textRect[2], so the test
    // can see that it ran.
    mgr_->SetTextRenderer([](TextureMgr::Entry& entry) {
        entry.resource->record->width = entry.parameter.width;
        entry.resource->textRect[2] = 10.0f;
        return true;
    });
    // The unload forces the next GetTexture to build the texture again through the renderer.
    mgr_->UnloadAll();
    record = mgr_->GetTexture(h);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 64.0f);
    EXPECT_EQ(mgr_->GetEntry(h)->resource->textRect[2], 10.0f);
}

// Each GL test runs once for ES2 and once for ES1, and the API name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Api, TextureMgrGlTest, ::testing::Values(kelo::GlApi::kES2, kelo::GlApi::kES1),
                         [](const ::testing::TestParamInfo<kelo::GlApi>& info) {
                             return std::string(kelo::GlApiName(info.param));
                         });

}  // namespace
