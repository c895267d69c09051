// The host's text fields through the platform context: ids, frames and font sizes, the view moved for the
// on-screen keyboard, the end of editing (return, closing, another field's focus) and keyboard input from SDL.
#include "platform/host/host_input.h"
#include "platform/host/my_context.h"
#include "platform/host/text_fields.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the callback saw: (id, the field's text read back at that moment).
struct Ended {
    CMyContext* context = nullptr;
    std::vector<std::pair<int32_t, std::string>> calls;
};

void OnEnded(void* user, int32_t id) {
    auto* ended = static_cast<Ended*>(user);
    ended->calls.emplace_back(id, ended->context->GetInputText(id));
}

class TextFields : public ::testing::Test {
protected:
    void SetUp() override {
        ended.context = &context;
        context.SetScreenSize(960, 640);
        context.SetScreenScale(2);
    }
    int32_t Open(const char* text, kelo::Rect rect = kelo::Rect{100, 600, 400, 60}) {
        return context.OpenTextInput(rect, text, false, OnEnded, &ended);
    }

    CMyContext context;
    Ended ended;
};

TEST_F(TextFields, FramesAndFontSizesInPoints) {
    const int32_t id = Open("start");
    const HostTextFields::Field* field = context.TextFields().Find(id);
    ASSERT_NE(field, nullptr);
    EXPECT_FLOAT_EQ(field->frame.x, 50);
    EXPECT_FLOAT_EQ(field->frame.y, 20);
    EXPECT_FLOAT_EQ(field->frame.width, 200);
    EXPECT_FLOAT_EQ(field->frame.height, 30);
    EXPECT_FLOAT_EQ(field->fontSize, 27);
    EXPECT_EQ(context.GetInputText(id), "start");
}

// A script gives any numbers; a field of negative or absurd size made the overlay's font size in whole pixels
// overflow. Fields stay within a million pixels, and a negative size is an empty field.
TEST_F(TextFields, AbsurdRectanglesGiveBoundedFields) {
    const float nan = std::nanf("");
    const kelo::Rect rects[] = {{0, 100, 100, -1e30f},
                                {-1e30f, 1e30f, 1e30f, 1e30f},
                                {nan, nan, nan, nan},
                                {INFINITY, -INFINITY, INFINITY, INFINITY},
                                {0, 100, -INFINITY, 1e-30f}};
    for (const kelo::Rect& rect : rects) {
        const HostTextFields::Field* field = context.TextFields().Find(Open("x", rect));
        ASSERT_NE(field, nullptr);
        for (float v : {field->frame.x, field->frame.y, field->frame.width, field->frame.height, field->fontSize}) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_LE(std::fabs(v), float(1 << 20));
        }
        EXPECT_GE(field->frame.width, 0.0f);
        EXPECT_GE(field->fontSize, 0.0f);
    }
    const HostTextFields::Field* negative = context.TextFields().Find(1);
    EXPECT_EQ(negative->frame.height, 0.0f);
    EXPECT_EQ(negative->fontSize, 0.0f);
}

TEST_F(TextFields, IdsStartAtOneAndAreNeverReused) {
    EXPECT_EQ(Open("one"), 1);
    EXPECT_EQ(Open("two"), 2);
    context.CloseTextInput(1);
    EXPECT_EQ(context.GetInputText(1), "");
    EXPECT_EQ(context.GetInputText(2), "two");
    context.SetInputText(1, "ignored");
    context.CloseTextInput(1);
    EXPECT_EQ(Open("three"), 3);
    context.SetInputText(3, "caf\xC3\xA9");
    EXPECT_EQ(context.GetInputText(3), "caf\xC3\xA9");
    // Text that is not UTF-8 leaves the field empty.
    context.SetInputText(3, "bad \xC3(");
    EXPECT_EQ(context.GetInputText(3), "");
    EXPECT_EQ(context.GetInputText(Open("\xFF")), "");
    EXPECT_TRUE(ended.calls.empty()) << "no field was edited";
}

TEST_F(TextFields, TheKeyboardMovesTheViewOnlyOverAField) {
    // 640 pixels at scale 2: 320 points. The field's bottom is 20 + 30 = 50 points, 55 with the 10-pixel margin.
    const struct {
        float keyboard;  // points
        float moved;
    } cases[] = {
        {0, 0},     // a physical keyboard covers nothing
        {200, 0},   // top at 120
        {265, 0},   // top at 55: touching, not covered
        {277, 12},  // top at 43: 12 points under it
    };
    for (const auto& c : cases) {
        CMyContext host;
        host.SetScreenSize(960, 640);
        host.SetScreenScale(2);
        host.SetKeyboardHeight(c.keyboard);
        Ended seen;
        seen.context = &host;
        const int32_t id = host.OpenTextInput(kelo::Rect{100, 600, 400, 60}, "", false, OnEnded, &seen);
        HostTextFields& fields = host.TextFields();
        EXPECT_EQ(fields.Editing(), 0) << "the focus comes after the call";
        fields.RunPendingFocus();
        EXPECT_EQ(fields.Editing(), id);
        EXPECT_FLOAT_EQ(fields.ViewMovedUp(), c.moved) << c.keyboard;
        EXPECT_TRUE(fields.Return());
        EXPECT_FLOAT_EQ(fields.ViewMovedUp(), 0) << "the end of editing moves the view back";
        EXPECT_EQ(seen.calls.size(), 1u);
    }
}

TEST_F(TextFields, EveryEndOfEditingCallsBackOnceWhileTheFieldIsListed) {
    HostTextFields& fields = context.TextFields();
    const int32_t a = Open("a");
    const int32_t b = Open("b", kelo::Rect{100, 400, 400, 60});
    fields.RunPendingFocus();  // a, then b: a's editing ends when b takes the focus
    EXPECT_EQ(fields.Editing(), b);
    fields.Focus(a);
    EXPECT_TRUE(fields.Type("1"));
    context.CloseTextInput(a);  // while edited: the callback still reads its text
    EXPECT_EQ(fields.Editing(), 0);
    EXPECT_FALSE(fields.Return()) << "nothing is being edited";
    fields.Focus(b);
    EXPECT_TRUE(fields.Return());
    EXPECT_EQ(ended.calls, (std::vector<std::pair<int32_t, std::string>>{{a, "a"}, {b, "b"}, {a, "a1"}, {b, "b"}}));
}

// Keyboard events as SDL delivers them, through the host's input mapper.
SDL_Event TextEvent(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

SDL_Event KeyEvent(SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    return e;
}

TEST_F(TextFields, SdlTextEventsTypeIntoTheEditedField) {
    HostInputMapper input(nullptr, &context.TextFields());
    const int32_t id = Open("x");
    input.HandleEvent(TextEvent("lost"));
    EXPECT_EQ(context.GetInputText(id), "x") << "no focus yet";
    input.BeginTick();
    for (const SDL_Event& e : {TextEvent("h\xC3\xA9"), TextEvent("llo"), KeyEvent(SDLK_BACKSPACE, true),
                               KeyEvent(SDLK_BACKSPACE, false), TextEvent("p!")})
        EXPECT_TRUE(input.HandleEvent(e));
    EXPECT_EQ(context.GetInputText(id), "xh\xC3\xA9llp!");
    EXPECT_TRUE(ended.calls.empty());
    input.HandleEvent(KeyEvent(SDLK_RETURN, true));
    input.HandleEvent(KeyEvent(SDLK_RETURN, false));
    EXPECT_EQ(ended.calls, (std::vector<std::pair<int32_t, std::string>>{{id, "xh\xC3\xA9llp!"}}));
    // Backspace removes a whole character.
    context.TextFields().Focus(id);
    for (int i = 0; i < 4; ++i) input.HandleEvent(KeyEvent(SDLK_BACKSPACE, true));
    EXPECT_EQ(context.GetInputText(id), "xh\xC3\xA9");
    input.HandleEvent(KeyEvent(SDLK_BACKSPACE, true));
    EXPECT_EQ(context.GetInputText(id), "xh");
    input.BeginTick();
    context.CloseTextInput(id);
    input.BeginTick();
}

TEST_F(TextFields, APressOnAFieldGivesItTheFocus) {
    HostTextFields& fields = context.TextFields();
    const int32_t a = Open("a");                                 // pixels x 100-500, y 40-100 (y down)
    const int32_t b = Open("b", kelo::Rect{100, 400, 400, 60});  // y 240-300
    fields.RunPendingFocus();
    EXPECT_EQ(fields.FieldAt(150, 50), a);
    EXPECT_EQ(fields.FieldAt(150, 250), b);
    EXPECT_EQ(fields.FieldAt(50, 50), 0);
    EXPECT_EQ(fields.FieldAt(150, 120), 0);
}

TEST(ScreenMetrics, DpiByDeviceKindAndScale) {
    const struct {
        CMyContext::DeviceIdiom idiom;
        float scale, dpi;
    } cases[] = {
        {CMyContext::DeviceIdiom::kPhone, 2, 326}, {CMyContext::DeviceIdiom::kPad, 2, 264},
        {CMyContext::DeviceIdiom::kPhone, 1, 163}, {CMyContext::DeviceIdiom::kOther, 1, 160},
        {CMyContext::DeviceIdiom::kPad, 0, 132},  // a scale that is not positive counts as 1
    };
    for (const auto& c : cases) {
        CMyContext context;
        context.SetDeviceIdiom(c.idiom);
        context.SetScreenScale(c.scale);
        EXPECT_FLOAT_EQ(context.GetScreenDPI(), c.dpi) << c.scale;
    }
}

TEST(ScreenMetrics, TheLanguageIsReadOnce) {
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "fr_CA.UTF-8", 1);
    CMyContext context;
    EXPECT_EQ(context.GetLanguage(), "fr-CA");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(context.GetLanguage(), "fr-CA") << "a change while running is not seen";
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
