// The Polyline, Image and Label tables as a game's scripts see them, on items the movie places, played headless
// through gamehost: every method, and what the pixels of an uploaded buffer and a relabelled label show.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/test_png.h"

namespace {

const char* kImageLabelScriptMovie = R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 128, 64]},
 "symbols": [{"type": "font", "name": "Sans", "file": "DejaVuSans.ttf"}],
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 3, "elements": [
   {"type": "label", "name": "lbl", "x": 0, "y": 0, "width": 60, "height": 30, "font_size": 20,
    "fill_color": "0xFFFFFFFF", "text": "x"},
   {"type": "image", "name": "img", "x": 64, "y": 0},
   {"type": "polyline", "name": "pl", "x": 0, "y": 40, "thickness": 1, "line_color": "0xFF000000",
    "points": [[1, 2], [3.5, -4]]}
  ],
  "script": "if not ran then ran = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f(this) else trace('no main') end end"
 }]}]}]
})";

const char* kImageLabelScriptMain = R"(
local this = ...
local pl, img, lbl = this.pl, this.img, this.lbl
trace('pl', pl:GetNumLines(), pl:GetLinePoint(0))
trace('pl1', pl:GetLinePoint(1))
trace('plout', pl:GetLinePoint(2), pl:GetLinePoint(-1))
trace('set', tostring(img:SetImage('a.png', true)), tostring(img:SetImage('missing.png', true)))
trace('new', tostring(img:NewImage(4, 2)))
trace('add', img:AddBuffer(2, 0xFF000000))
img:DotBuffer(1, 0, 0x11223344, 0)
img:DotBuffer(9, 0, 0x11223344, 0)
img:DotBuffer(0, 0, 0x11223344, 5)
img:DotBuffers({4, 7, 99}, 0xFF00FF00, 1)
trace('swap', img:SwapBuffer(0, 1), img:SwapBuffer(0, 2))
trace('stack', img:StackBlur(0, 0, 4, 2, 1, 0, 1), img:StackBlur(0, 0, 4, 2, 255, 0, 1),
      img:StackBlur(0, 0, 4, 2, 2, 0, 9), img:StackBlur(-5, -5, 40, 40, 2, 0, 0))
trace('gauss', img:GaussianBlur(0, 0, 4, 2, 1, 1))
img:FillBuffer(0, 0, 4, 2, 0xFFFF0000, 0)
trace('merge', tostring(img:MergeBuffer(0, 0, 4, 2, 0, 1, 1, 256)))
trace('draw', tostring(img:DrawBuffer(0, 0, 4, 2, 0, 1)), tostring(img:DrawMaskBuffer(0, 0, 4, 2, 0, 1)))
trace('make', tostring(img:MakeImage(1)), tostring(img:MakeImage(7)))
trace('capture', img:CaptureBuffer(1))
lbl:SetText('HI')
lbl:SetText(42)
trace('text', lbl:GetText())
lbl:SetFont('nosuchfont')
trace('font', lbl:GetFont())
lbl:SetFont('')
lbl:SetFontSize(24)
trace('size', lbl:GetFontSize())
lbl:SetWidth(62) lbl:SetHeight(40)
trace('box', lbl:GetWidth(), lbl:GetHeight())
lbl:SetTextAlign(258)
trace('align', lbl:GetTextAlign())
lbl:SetThickness(65537)
lbl:SetColor(0xFF000000)
lbl:SetColorRGBA(1, 2, 3, 4)
lbl:SetFillColorRGBA(0, 255, 0, 255)
trace('fill', lbl:GetFillColor())
lbl:SetFillColor(0xFFFF0000)
trace('fill2', lbl:GetFillColor())
)";

TEST(ImageLabelScriptTest, EveryMethodOnItemsTheMoviePlaces) {
    kelo_test::TempDir dir;
    std::vector<uint8_t> pixels(6 * 5 * 4, 255);
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(
        dir, "game", kImageLabelScriptMovie,
        {{"media/script/main.lua", kImageLabelScriptMain}, {"media/image/a.png", kelo_test::EncodePng(6, 5, pixels)}},
        &error))
        << error;
    dir.Write("game/media/font/DejaVuSans.ttf",
              kelo_test::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const std::string shot = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 3 --dt 0.033 --size 128x64 --screenshot '" + shot + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "pl:2:1:2",       "pl1:3.5:-4",
        "plout:0:0:0",  // the first call is cut to one value
        "set:true:false", "new:true",       "add:2",           "swap:1:0",        "stack:0:0:0:1",    "gauss:1",
        "merge:true",     "draw:true:true", "make:true:false", "capture:3",       "text:HI",          "font:nosuchfont",
        "size:24",        "box:62:40",      "align:2",         "fill:4278255360", "fill2:4294901760",
    };
    std::vector<std::string> traced;
    for (const std::string& line : run.lines)
        if (line.find(':') != std::string::npos && line.rfind("LoadFile", 0) != 0) traced.push_back(line);
    EXPECT_EQ(traced, expected) << run.out << run.err;

    // Buffer 1 (merged to all red, drawn over by red, alpha from red) went up as the image at (64, 0): red.
    const std::string png = kelo_test::ReadWholeFile(shot);
    int w = 0, h = 0, n = 0;
    stbi_uc* image =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr);
    auto at = [&](int x, int y) { return image + (size_t(y) * size_t(w) + size_t(x)) * 4; };
    EXPECT_GT(at(65, 1)[0], 200);
    EXPECT_LT(at(65, 1)[1], 50);
    // The label shows HI in its last fill colour, red, on black in its box.
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 62; ++x) red += at(x, y)[0] > 200 && at(x, y)[1] < 50;
    EXPECT_GT(red, 30);
    stbi_image_free(image);
}

// Hostile numbers from a script: rectangles at the ends of the int32 range on every buffer operation, a label without
// text bytes read and drawn, a text field of absurd height. Under the sanitizers any stray access fails the run.
TEST(ImageLabelScriptTest, HostileRectanglesEmptyLabelsAndHugeFieldsStayInBounds) {
    const char* movie = R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 128, 64]},
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 3, "elements": [
   {"type": "label", "name": "blank", "x": 0, "y": 0, "width": 60, "height": 30, "font_size": 20},
   {"type": "image", "name": "img", "x": 64, "y": 0}
  ],
  "script": "if not ran then ran = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f(this) else trace('no main') end end"
 }]}]}]
})";
    const char* main = R"(
local this = ...
local img, blank = this.img, this.blank
img:NewImage(64, 64)
trace('add', img:AddBuffer(2, 0))
img:FillBuffer(-1, 0, 2^31, 10, 0xFFFFFFFF, 0)
local ends = {-2^31, -1, 0, 1, 63, 64, 2^31 - 1, 2^31, 2^32 - 1, 2^53}
local calls = 0
for _, a in ipairs(ends) do
  for _, b in ipairs(ends) do
    img:FillBuffer(a, 0, b, 10, 0xFFFFFFFF, 0)
    img:FillBuffer(0, a, 10, b, 0xFFFFFFFF, 1)
    img:GaussianBlur(a, a, b, b, 0, 1)
    img:MergeBuffer(a, 1, b, 2, 0, 1, 1, 128)
    img:DrawBuffer(a, a, b, b, 0, 1)
    img:DrawMaskBuffer(a, 0, b, 64, 1, 0)
    img:StackBlur(a, a, b, b, 2, 0, 1)
    calls = calls + 1
  end
end
trace('calls', calls)
trace('blank', '[' .. blank:GetText() .. ']')
local id = sys.addTextInput(0, 100, 100, -1e30, 'x', false)
local id2 = sys.addTextInput(-1e30, 1e30, 1e30, 1e30, 'y', true)
trace('fields', tostring(id > 0 and id2 > id))
)";
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {{"media/script/main.lua", main}}, &error)) << error;
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 3 --dt 0.033 --size 128x64 --screenshot '" +
                                        dir.Join("shot.png") + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"add:2", "calls:100", "blank:[]", "fields:true"};
    std::vector<std::string> traced;
    for (const std::string& line : run.lines)
        if (line.find(':') != std::string::npos && line.rfind("LoadFile", 0) != 0) traced.push_back(line);
    EXPECT_EQ(traced, expected) << run.out << run.err;
}

// NewImage answers whether the item got a blank texture of the size asked for: a size no texture can have is a
// failure, never a texture of 0 x 0 reported as made.
TEST(ImageLabelScriptTest, NewImageFailsForSizesNoTextureCanHave) {
    const char* movie = R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 128, 64]},
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2, "elements": [
   {"type": "image", "name": "img", "x": 0, "y": 0}
  ],
  "script": "if not ran then ran = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f(this) else trace('no main') end end"
 }]}]}]
})";
    const char* main = R"(
local img = (...).img
local sizes = {{4, 2}, {100000, 100000}, {1, 4}, {65537, 1}, {1, 70000}, {2147483647, 2147483647}, {0, 5}, {-3, 2}}
for _, s in ipairs(sizes) do
  trace(s[1] .. 'x' .. s[2], tostring(img:NewImage(s[1], s[2])))
end
)";
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {{"media/script/main.lua", main}}, &error)) << error;
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 2 --dt 0.033 --size 128x64 '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "4x2:true",      "100000x100000:false",         "1x4:true",  "65537x1:false",
        "1x70000:false", "2147483647x2147483647:false", "0x5:false", "-3x2:false",
    };
    EXPECT_EQ(run.lines, expected) << run.err;
}

}  // namespace
