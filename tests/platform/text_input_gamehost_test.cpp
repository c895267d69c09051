// Text fields in gamehost: text typed into an open field by `text` lines of --input reaches the script's
// onInputText when editing ends, closing an edited field delivers its text, and the host draws open fields.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

const char* kTextInputMovie = R"({
  "header": {"frame_rate": 30, "background": "0x336699", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2,
    "script": "if not loaded then loaded = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main') end end"
  }]}]}]
})";

const char* kTextInputMainLua = R"(
function onInputText(G, id, text) trace("text " .. id .. " [" .. text .. "]") end
local function open(y, text, secure)
  local id = sys.addTextInput(20, y, 200, 40, text, secure)
  trace("opened " .. id)
end
function onOpenFirst(G) open(200, 'hi ', false) end
function onOpenSecond(G) open(100, '', true) end
function onOpenThird(G) open(60, 'keep', false) end
function onClose(G, id) sys.removeTextInput(tonumber(id)) trace("closed " .. id) end
function onOpenLow(G) open(60, 'low', false) end
function game:onMouseDown(x, y, n, phase) if not phase then trace("down " .. math.floor(x) .. "," .. math.floor(y)) end return not phase end
)";

// White at window pixel (x, y) of the screenshot.
bool White(const std::string& png, int x, int y, uint32_t* rgb) {
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
    if (!pixels || x >= w || y >= h) return false;
    const unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
    *rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    stbi_image_free(pixels);
    return *rgb == 0xFFFFFFu;
}

TEST(TextInputInGamehost, TypedTextArrivesThroughOnInputText) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(
        kelo_test::MakeGameBundle(dir, "game", kTextInputMovie, {{"media/script/main.lua", kTextInputMainLua}}, &error))
        << error;
    dir.Write("input.txt",
              "1 command onOpenFirst\n"
              "3 text 1 there\n"     // typed into field 1 in place of "hi ", then return
              "4 text 9 no field\n"  // no such field: delivered as its result
              "5 command onOpenSecond\n"
              "7 text 2 s3cret\n"
              "8 command onOpenThird\n"
              "10 command onClose 3\n"  // field 3 has the focus: its editing ends as it closes
              "11 command onClose 2\n");
    const std::string png = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 14 --dt 0.04 --size 320x240 --input '" + dir.Join("input.txt") + "' --screenshot '" +
                 png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected{"opened 1", "text 1 [there]",  "text 9 [no field]",
                                            "opened 2", "text 2 [s3cret]", "opened 3",
                                            "closed 3", "text 3 [keep]",   "closed 2"};
    EXPECT_EQ(run.lines, expected) << run.err;

    // Field 1 stays open: a white box at window pixels x 20-220, y 40-80; the game's background around it.
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr) << png;
    const auto at = [&](int x, int y) {
        const unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(at(215, 76), 0xFFFFFFu);
    EXPECT_EQ(at(300, 10), 0x336699u);
    EXPECT_EQ(at(215, 150), 0x336699u) << "field 2 is closed";
    stbi_image_free(pixels);
}

TEST(TextInputInGamehost, TheViewMovesUpOverTheKeyboardWhileAFieldIsEdited) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(
        kelo_test::MakeGameBundle(dir, "game", kTextInputMovie, {{"media/script/main.lua", kTextInputMainLua}}, &error))
        << error;
    // A 240-pixel screen at scale 1 with a 100-point keyboard: its top at 140. The field's top is 60 up from the
    // bottom, so it spans window rows 180-220 and with the margin ends at 230: the view moves up 90 pixels.
    dir.Write("input.txt",
              "1 command onOpenLow\n"
              "3 down 1 100 100\n"  // the game sees the point 90 pixels lower
              "3 up 1 100 100\n");
    setenv("KELO_KEYBOARD_HEIGHT", "100", 1);
    const std::string png = dir.Join("moved.png");
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 5 --dt 0.04 --size 320x240 --input '" + dir.Join("input.txt") +
                                        "' --screenshot '" + png + "' '" + dir.Join("game") + "'");
    unsetenv("KELO_KEYBOARD_HEIGHT");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"opened 1", "down 100,190"})) << run.err;
    uint32_t rgb = 0;
    EXPECT_TRUE(White(png, 215, 126, &rgb)) << std::hex << rgb << ": the box now spans rows 90-130";
    EXPECT_FALSE(White(png, 215, 215, &rgb)) << "nothing left where it was";

    // Return ends editing: the view moves back.
    dir.Write("input.txt", "1 command onOpenLow\n3 text 1 !\n");
    setenv("KELO_KEYBOARD_HEIGHT", "100", 1);
    const kelo_test::GameHostRun back =
        kelo_test::RunGameHost(dir, "--headless --frames 5 --dt 0.04 --size 320x240 --input '" + dir.Join("input.txt") +
                                        "' --screenshot '" + png + "' '" + dir.Join("game") + "'");
    unsetenv("KELO_KEYBOARD_HEIGHT");
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.lines, (std::vector<std::string>{"opened 1", "text 1 [!]"}));
    EXPECT_TRUE(White(png, 215, 215, &rgb)) << std::hex << rgb;
    EXPECT_FALSE(White(png, 215, 126, &rgb));
}

}  // namespace
