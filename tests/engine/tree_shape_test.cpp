// Display items: alignment, bounds, hit test, depth order, Leave, label localisation, object and image leave and
// clones, render culling, matrix inverse, placement by cache line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <lua.hpp>

#include "engine/matrix3.h"
#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "engine/tree_shape.h"
#include "script/lua/script_state.h"
#include "tests/support/tree_fixtures.h"

namespace kelo {
namespace {

class TreeShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = CreateScriptState();
        rootHolder.reset(MakeSymbolHolder(nullptr));
        root = new TreeItemRoot(rootHolder.get(), L);
    }
    void TearDown() override {
        delete root;
        CloseLuaState(L);
    }
    // ASSERT_EQ inside this void helper returns only from the helper, so a failing chunk is
    // reported with the Lua error message from the stack top while the calling test keeps running.
    void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), LUA_OK) << lua_tostring(L, -1); }

    // Members are built in declaration order, so the context exists before ScopedContext takes its
    // address and outlives it at teardown.
    TreeTestContext context;
    ScopedContext scoped{&context};
    lua_State* L = nullptr;
    std::unique_ptr<ElementHolder> rootHolder;
    TreeItemRoot* root = nullptr;
};

// The viewport offset is {40, 20}. kAlignRight moves x from 100 to 140, and kAlignCenterX moves it
// to 120. kAlignRight with alignX -1 leaves x at 100. kAlignBottom moves y from 50 to 70, and so
// does kAlignCenterY with alignY 1. ApplyAlign's return value is checked against the expected
// result for each flag combination.
TEST_F(TreeShapeTest, AlignmentShiftsByTheViewportOffset) {
    struct Case {
        uint32_t flags;
        float alignX, alignY;
        float x, y;
        uint32_t result;
    };
    const Case cases[] = {
        {0, 0, 0, 100, 50, 0},
        {kAlignRight, 0, 0, 140, 50, 2},
        {kAlignCenterX, 0, 0, 120, 50, 1},
        {kAlignRight, -1, 0, 100, 50, 2},
        {kAlignRight | kAlignCenterX, 0, 0, 140, 50, 3},
        {kAlignBottom, 0, 0, 100, 70, 8},
        {kAlignCenterY, 0, 1, 100, 70, 4},
        {kAlignCenterY | kAlignBottom, 0, 0, 100, 70, 12},
    };
    context.viewportOffset = Point{40, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::unique_ptr<ElementHolder> holder(MakeRect(100, 50, 10, 10));
        holder->element->alignFlags = c.flags;
        holder->element->alignX = c.alignX;
        holder->element->alignY = c.alignY;
        TreeItemShape shape(nullptr, nullptr, holder.get());
        shape.working.element->x = shape.working.element->y = -1;  // an axis without flags keeps this
        EXPECT_EQ(shape.ApplyAlign(), c.result);
        // Masks 3 and 12 separate the horizontal and vertical flag bits. An axis with no flag set
        // must still hold the -1 written above.
        EXPECT_FLOAT_EQ(shape.working.element->x, (c.flags & 3) ? c.x : -1);
        EXPECT_FLOAT_EQ(shape.working.element->y, (c.flags & 12) ? c.y : -1);
    }
}

// An item's bounds are always its own rectangle. They are merged into the owner clip's localRect
// only when the display mode is shown and the clip lacks kFlagFixedBounds. Leave clears the bounds
// again.
TEST_F(TreeShapeTest, BoundsGrowTheOwnerUnlessDisplayThreeOrFixed) {
    struct Case {
        const char* name;
        uint32_t display, filter;
        bool grows;
    };
    const Case cases[] = {{"plain", kDisplayShown, 0, true},
                          {"display 3", kDisplayNoBounds, 0, false},
                          {"fixed clip", kDisplayShown, kFlagFixedBounds, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ElementHolder> clipHolder(MakeSymbolHolder(nullptr));
        TreeItemMovieClip clip(nullptr, nullptr, clipHolder.get());
        // The negative width and height make this rectangle empty, so after any merge it equals
        // the shape's rectangle exactly, which the check below relies on.
        clip.localRect = Rect{100000, 100000, -200000, -200000};
        clip.messageFilter = c.filter;
        std::unique_ptr<ElementHolder> holder(MakeRect(5, 6, 10, 20));
        holder->element->display = c.display;
        TreeItemShape shape(nullptr, &clip, holder.get());
        shape.Event(kEventEnter, 0, 0);
        EXPECT_FLOAT_EQ(shape.bounds.x, 5);
        EXPECT_FLOAT_EQ(shape.bounds.y, 6);
        EXPECT_FLOAT_EQ(shape.bounds.width, 10);
        EXPECT_FLOAT_EQ(shape.bounds.height, 20);
        EXPECT_EQ(clip.localRect.x == 5 && clip.localRect.width == 10, c.grows);
        shape.Event(kEventLeave, 0, 0);
        EXPECT_FLOAT_EQ(shape.bounds.width, 0);
    }
}

// The hit area is half-open: x and y in [0, 10) hit, so 0 counts and 10 and -0.01 miss.
TEST_F(TreeShapeTest, HitTestIncludesLeftTopEdgesOnly) {
    std::unique_ptr<ElementHolder> holder(MakeRect(0, 0, 10, 10));
    TreeItemShape shape(nullptr, nullptr, holder.get());
    shape.Event(kEventEnter, 0, 0);
    const struct {
        float x, y;
        bool hit;
    } cases[] = {{0, 0, true}, {9.99f, 9.99f, true}, {10, 5, false}, {5, 10, false}, {-0.01f, 5, false}};
    for (const auto& c : cases) {
        Point p{c.x, c.y};
        EXPECT_EQ(shape.HitTest(p), c.hit) << c.x << "," << c.y;
    }
    // The point comes back in the item's own space.
    shape.working.element->x = 100;
    // The dirty flag is raised so that UpdateTransform takes in the moved x before the hit test.
    shape.transformDirty = 1;
    shape.UpdateTransform();
    Point p{105, 3};
    // At x = 100, the point (105, 3) lies inside, and HitTest rewrites it to local (5, 3).
    EXPECT_TRUE(shape.HitTest(p));
    EXPECT_FLOAT_EQ(p.x, 5);
}

// The four items share one holder and one clip. Only c gets depth -1, so it goes first, and the
// items with equal depth keep the order in which they entered. Removing b leaves the order of the
// rest unchanged.
TEST_F(TreeShapeTest, EqualDepthsDrawInEntryOrder) {
    std::unique_ptr<ElementHolder> holder(MakeRect(0, 0, 1, 1));
    std::unique_ptr<ElementHolder> clipHolder(MakeSymbolHolder(nullptr));
    TreeItemMovieClip clip(nullptr, nullptr, clipHolder.get());
    TreeItemShape a(nullptr, &clip, holder.get()), b(nullptr, &clip, holder.get()), c(nullptr, &clip, holder.get()),
        d(nullptr, &clip, holder.get());
    c.depth = -1;
    for (TreeItemShape* s : {&a, &b, &c, &d}) s->Event(kEventEnter, 0, 0);
    EXPECT_EQ(clip.displayList, (EngineVector<TreeItemShape*>{&c, &a, &b, &d}));
    b.Event(kEventLeave, 0, 0);
    EXPECT_EQ(clip.displayList, (EngineVector<TreeItemShape*>{&c, &a, &d}));
    // The remaining items leave so that the clip's display list is empty again.
    for (TreeItemShape* s : {&a, &c, &d}) s->Event(kEventLeave, 0, 0);
}

TEST_F(TreeShapeTest, ItemsAndWorkingElementsArePlacedByCacheLine) {
    // An item starts a line; its working element's fields past the common header start one, also once a Leave has
    // copied the element again.
    auto placed = [](const TreeItemShape* item) {
        // The item's own address must be a multiple of kCacheLineSize.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % kCacheLineSize, 0u);
        // The common header (sizeof(Element)) sits just before the line boundary, so the fields
        // specific to the tag begin on a fresh line.
        EXPECT_EQ((reinterpret_cast<uintptr_t>(item->working.element) + sizeof(Element)) % kCacheLineSize, 0u);
    };
    std::unique_ptr<ElementHolder> symbolHolder(MakeSymbolHolder(nullptr));
    const uint32_t tags[] = {kTagRectangle, kTagImage, kTagPolyline, kTagSymbol, kTagLabel};
    for (int round = 0; round < 4; ++round) {  // consecutive blocks lie at different places in a line
        for (uint32_t tag : tags) {
            SCOPED_TRACE(tag);
            std::unique_ptr<ElementHolder> holder(MakeHolder(tag));
            TreeItemShape* item = NewShapeItem(root, root, holder.get());
            ASSERT_NE(item, nullptr);
            placed(item);
            item->Event(kEventLeave, 0, 0);
            placed(item);
            delete static_cast<TreeItem*>(item);  // through the base, as the tree deletes
        }
        // Movie clips are checked for line placement the same way as shape items.
        auto* clip = new TreeItemMovieClip(root, root, symbolHolder.get());
        placed(clip);
        delete static_cast<TreeItem*>(clip);
    }
}

// Each shape draws two consecutive ids from the static counter: first its local state id, then its
// concatenated state id. With a counter of 10, a gets 11 and 12, b gets 13 and 14, and the counter
// ends at 14. The baseline is read first because the counter is shared with every earlier test.
TEST_F(TreeShapeTest, StateIdsComeInPairs) {
    std::unique_ptr<ElementHolder> holder(MakeRect(0, 0, 1, 1));
    const uint32_t before = TreeItemShape::stateIdCounter;
    TreeItemShape a(nullptr, nullptr, holder.get()), b(nullptr, nullptr, holder.get());
    EXPECT_EQ(a.localState.id, before + 1);
    EXPECT_EQ(a.concatStateId, before + 2);
    EXPECT_EQ(b.localState.id, before + 3);
    EXPECT_EQ(TreeItemShape::stateIdCounter, before + 4);
}

// After edits to position, rotation, text and font, Leave copies the holder's element back byte
// for byte, up to its length field. It also restores the extra text bytes, clears the localised
// flag, marks the transform and renderer dirty, resets the renderer once and takes the label out
// of root's display list.
TEST_F(TreeShapeTest, LeaveRestoresElementAndExtraBytes) {
    std::unique_ptr<ElementHolder> holder(MakeHolder(kTagLabel));
    const char text[] = "Hello";
    // sizeof includes the terminating NUL, so six bytes are stored and extraBytes records six.
    holder->extra.assign(text, text + sizeof(text));
    holder->element->extraBytes = sizeof(text);
    std::memcpy(static_cast<ElementLabel*>(holder->element)->fontName, "Sans", 5);
    TreeItemShapeLabel label(root, root, holder.get());
    label.Event(kEventEnter, 0, 0);
    label.working.element->x = 77;
    label.working.element->rotation = 45;
    label.SetText("A much longer replacement text");
    label.SetFont("Serif");
    label.Event(kEventLeave, 0, 0);
    ASSERT_EQ(label.working.element->length, holder->element->length);
    EXPECT_EQ(std::memcmp(label.working.element, holder->element, holder->element->length), 0);
    EXPECT_EQ(label.working.extra, holder->extra);
    EXPECT_EQ(label.localised, 0);
    EXPECT_EQ(label.transformDirty, 1);
    EXPECT_EQ(label.rendererDirty, 1);
    EXPECT_EQ(static_cast<RecordingShapeRenderer*>(label.renderer)->resets, 1);
    EXPECT_TRUE(root->displayList.empty());
}

// Reads the working extra bytes up to the first NUL, so they must hold a terminator.
std::string LabelText(const TreeItemShapeLabel& label) {
    return std::string(reinterpret_cast<const char*>(label.working.extra.data()));
}

// onFindLanguage receives the global table and a key and returns the translation; calls records
// each key passed. Only a "$"-prefixed text or font, or text starting with a UTF-8 lead byte, is
// looked up. A letter, digit or '%' start is left as is. A failing, non-string or nil result falls
// back to the key without "$". Leading {fSize=..} and {fName=..} directives set size and font and
// are removed from the text.
TEST_F(TreeShapeTest, LabelLocalisation) {
    struct Case {
        const char* name;
        const char* text;
        const char* font;
        const char* lookup;  // Lua expression of onFindLanguage's result for a key, or null for no function
        const char* expectText;
        const char* expectFont;
        int32_t expectSize;
        const char* expectCalls;
    };
    // Both strings are too long for a table literal, so they replace the lookup for their two
    // named cases below. The 300-character directive is dropped whole, leaving "Hi". The 200-digit
    // size is clamped to 2147483647.
    const std::string longDirective = "{" + std::string(300, 'x') + "}Hi";
    const std::string longNumber = "{fSize=" + std::string(200, '9') + "}N";
    const Case cases[] = {
        {"directives", "$hello", "Arial", "({hello = '{fSize=24}{fName=Big}Hi'})[key]", "Hi", "Big", 24, "hello;"},
        {"no function", "$missing", "Arial", nullptr, "missing", "Arial", 12, ""},
        {"letter", "Hello", "Arial", "'X'", "Hello", "Arial", 12, ""},
        {"digit", "1abc", "Arial", "'X'", "1abc", "Arial", 12, ""},
        {"percent", "%d", "Arial", "'X'", "%d", "Arial", 12, ""},
        {"utf-8 lead byte", "\xC3\xA9t\xC3\xA9", "Arial", "'summer'", "summer", "Arial", 12, "\xC3\xA9t\xC3\xA9;"},
        {"failing lookup", "$k", "Arial", "error('no')", "k", "Arial", 12, "k;"},
        {"non-string result", "$k", "Arial", "42 and {}", "k", "Arial", 12, "k;"},
        {"font key without translation", "Hi", "$title", "nil", "Hi", "title", 12, "title;"},
        {"font key translated", "Hi", "$title", "'Mono'", "Hi", "Mono", 12, "title;"},
        {"long directive is cut", "$k", "Arial", nullptr, "Hi", "Arial", 12, "k;"},
        {"unterminated directive", "$k", "Arial", "'{fSize=7'", "", "Arial", 7, "k;"},
        {"long font name", "$k", "Arial", "'{fName=ABCDEFGHIJKLMNOPQRST}X'", "X", "ABCDEFGHIJKLMNO", 12, "k;"},
        {"huge size", "$k", "Arial", nullptr, "N", "Arial", 2147483647, "k;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Lua state lives for the whole test, so each case clears calls and removes the
        // previous case's function.
        Run("calls = '' onFindLanguage = nil");
        std::string lookup = c.lookup ? c.lookup : "";
        if (std::string(c.name) == "long directive is cut") lookup = "'" + longDirective + "'";
        if (std::string(c.name) == "huge size") lookup = "'" + longNumber + "'";
        if (!lookup.empty()) {
            const std::string chunk =
                "function onFindLanguage(g, key) assert(g == _G) calls = calls .. key .. ';' "
                "return " +
                lookup + " end";
            Run(chunk.c_str());
        }
        std::unique_ptr<ElementHolder> holder(MakeHolder(kTagLabel));
        // The copy includes the terminator, so LabelText can read the result.
        holder->extra.assign(c.text, c.text + std::strlen(c.text) + 1);
        auto* e = static_cast<ElementLabel*>(holder->element);
        // At most size - 1 bytes are copied, which leaves room for a terminator. Case "long font
        // name" shows that a translated name is kept to 15 characters.
        std::strncpy(e->fontName, c.font, sizeof(e->fontName) - 1);
        e->fontSize = 12;
        TreeItemShapeLabel label(root, root, holder.get());
        // Render alone, without Enter, performs the localisation. The view is large enough that
        // the label is not culled.
        label.Render(0, nullptr, Rect{-1000, -1000, 2000, 2000});
        EXPECT_EQ(LabelText(label), c.expectText);
        const auto* w = static_cast<const ElementLabel*>(label.working.element);
        // strnlen keeps the read within the 16-byte field even when it holds no NUL.
        EXPECT_EQ(std::string(w->fontName, strnlen(w->fontName, 16)), c.expectFont);
        EXPECT_EQ(+w->fontSize, c.expectSize);
        lua_getglobal(L, "calls");
        EXPECT_STREQ(lua_tostring(L, -1), c.expectCalls);
        lua_pop(L, 1);
        EXPECT_EQ(label.localised, 1);
    }
}

// A label element may carry no text bytes at all (a fuzzed movie found one): it draws as an empty text.
TEST_F(TreeShapeTest, LabelWithoutTextBytesRendersEmpty) {
    Run("onFindLanguage = nil");
    std::unique_ptr<ElementHolder> holder(MakeHolder(kTagLabel));
    // Clearing the extra bytes and shrinking the buffer leaves the label with no text bytes at
    // all, not even a terminator.
    holder->extra.clear();
    holder->extra.shrink_to_fit();
    TreeItemShapeLabel label(root, root, holder.get());
    label.Render(0, nullptr, Rect{-1000, -1000, 2000, 2000});
    EXPECT_TRUE(label.working.extra.empty() || label.working.extra[0] == 0);
    EXPECT_EQ(label.localised, 1);
}

// Each stay between Enter and Leave looks up at most once: two renders make one call. Leave
// restores the key "$k". The next stay looks up again, but text set by SetText is never looked up,
// so two calls are made in total.
TEST_F(TreeShapeTest, LabelLooksUpOncePerStayAndNotAfterSetText) {
    Run("calls = 0 function onFindLanguage(g, key) calls = calls + 1 return key:upper() end");
    std::unique_ptr<ElementHolder> holder(MakeHolder(kTagLabel));
    holder->extra.assign({'$', 'k', 0});
    TreeItemShapeLabel label(root, root, holder.get());
    const Rect view{-10, -10, 20, 20};
    label.Event(kEventEnter, 0, 0);
    label.Render(0, nullptr, view);
    label.Render(0, nullptr, view);
    EXPECT_EQ(LabelText(label), "K");
    label.Event(kEventLeave, 0, 0);
    EXPECT_EQ(LabelText(label), "$k");  // the key again until the next render
    label.Event(kEventEnter, 0, 0);
    label.Render(0, nullptr, view);
    EXPECT_EQ(LabelText(label), "K");
    label.Event(kEventLeave, 0, 0);
    label.Event(kEventEnter, 0, 0);
    label.SetText("typed");
    label.Render(0, nullptr, view);
    EXPECT_EQ(LabelText(label), "typed");
    lua_getglobal(L, "calls");
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_pop(L, 1);
    label.Event(kEventLeave, 0, 0);
}

// Counts the __gc calls made through the shared class metatable.
int g_finalised = 0;
int CountFinalise(lua_State*) {
    ++g_finalised;
    return 0;
}

// Leave on an object item finalises only that item's `this`, once, and clears its reference. Its
// clone keeps a distinct reference to the same table. Later collections must neither finalise that
// object a second time nor stop the class finaliser from running for other objects.
TEST_F(TreeShapeTest, ObjectLeaveFinalisesItsOwnObjectOnly) {
    g_finalised = 0;
    lua_newtable(L);  // the shared class metatable
    lua_pushcfunction(L, CountFinalise);
    lua_setfield(L, -2, "__gc");
    lua_setglobal(L, "ClassMeta");
    Run("shown = {this = setmetatable({}, ClassMeta)} other = {this = setmetatable({}, ClassMeta)}");
    std::unique_ptr<ElementHolder> holder(MakeHolder(kTagObject));
    auto* e = static_cast<ElementObject*>(holder->element);
    e->state = L;
    lua_getglobal(L, "shown");
    // luaL_ref pops the table and stores it in the registry; the element carries the resulting
    // index.
    e->ref = static_cast<uint32_t>(luaL_ref(L, LUA_REGISTRYINDEX));
    // The stack height is recorded so the check after the block can show that the item's calls
    // leave the Lua stack balanced.
    const int top = lua_gettop(L);
    {
        TreeItemShapeObject object(root, root, holder.get());
        e->ref = 0;  // the item holds the reference now
        std::unique_ptr<TreeItemShape> clone(object.Clone());
        const auto* cloned = static_cast<const ElementObject*>(clone->working.element);
        EXPECT_NE(cloned->ref, static_cast<const ElementObject*>(object.working.element)->ref);
        object.Event(kEventLeave, 0, 0);
        EXPECT_EQ(g_finalised, 1);
        EXPECT_EQ(+static_cast<const ElementObject*>(object.working.element)->ref, 0u);
        // The clone's own reference still reaches the table, whose `this` is gone.
        lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(cloned->ref));
        lua_getfield(L, -1, "this");
        EXPECT_TRUE(lua_isnil(L, -1));
        lua_pop(L, 2);
    }
    EXPECT_EQ(lua_gettop(L), top);
    // Run asserts LUA_OK, so the `or error` clause fails the test if the shared metatable lost its
    // __gc. Two collections give the collector time to finish.
    Run("getmetatable(other.this).__gc = getmetatable(other.this).__gc or error('class lost its finaliser') "
        "shown = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(g_finalised, 1);  // the shown object is not finalised again
    Run("other = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(g_finalised, 2);
}

// Clone acquires the texture once more (texture 7 here), so each item releases only its own
// reference. The clone's two Enter/Leave cycles release once between them, the original's Leave
// releases the second reference, and the destructors release nothing further.
TEST_F(TreeShapeTest, ImageClonesHoldTheirOwnTextureReference) {
    RecordingTextureReferences references;
    SetTextureReferences(&references);
    std::unique_ptr<ElementHolder> holder(MakeHolder(kTagImage));
    {
        TreeItemShapeImage image(root, root, holder.get());
        static_cast<ElementImage*>(image.working.element)->texture = 7;  // as a script's SetImage leaves it
        std::unique_ptr<TreeItemShape> clone(image.Clone());
        EXPECT_EQ(references.acquired, std::vector<uint64_t>{7});
        EXPECT_TRUE(static_cast<TreeItemShapeImage*>(clone.get())->buffers.empty());
        clone->Event(kEventEnter, 0, 0);
        clone->Event(kEventLeave, 0, 0);
        clone->Event(kEventEnter, 0, 0);
        clone->Event(kEventLeave, 0, 0);
        EXPECT_EQ(references.released, std::vector<uint64_t>{7});
        image.Event(kEventLeave, 0, 0);
        EXPECT_EQ(references.released, (std::vector<uint64_t>{7, 7}));
    }
    EXPECT_EQ(references.released.size(), 2u);
    // The hook is cleared because it points at a local that is about to be destroyed.
    SetTextureReferences(nullptr);
}

// Culling is inclusive at the edges: a view touching only the corner at (10, 10) draws, while a
// view starting at x = 10.5, or ending at -1, draws nothing. A draw records the shape's
// concatenated state id, root's concatenated state id as its clip, and pass 0.
TEST_F(TreeShapeTest, RenderCullsAndPassesStates) {
    std::unique_ptr<ElementHolder> holder(MakeRect(0, 0, 10, 10));
    TreeItemShape shape(root, root, holder.get());
    shape.Event(kEventEnter, 0, 0);
    auto* renderer = static_cast<RecordingShapeRenderer*>(shape.renderer);
    const struct {
        Rect view;
        bool drawn;
    } cases[] = {{{0, 0, 10, 10}, true}, {{10, 10, 5, 5}, true}, {{10.5f, 0, 5, 5}, false}, {{-6, -6, 5, 5}, false}};
    for (const auto& c : cases) {
        renderer->draws.clear();
        shape.Render(3, nullptr, c.view);
        EXPECT_EQ(renderer->draws.size(), c.drawn ? 1u : 0u) << c.view.x;
    }
    shape.Render(3, nullptr, Rect{0, 0, 1, 1});
    ASSERT_FALSE(renderer->draws.empty());
    EXPECT_EQ(renderer->draws.back().stateId, shape.concatStateId);
    EXPECT_EQ(renderer->draws.back().clipStateId, root->concatState.id);
    EXPECT_EQ(renderer->draws.back().pass, 0);
    shape.Event(kEventLeave, 0, 0);

    // With no renderer supplied, Render is still called on the item, and GetRendererRect reports
    // zero width.
    context.giveRenderers = false;
    TreeItemShape bare(root, root, holder.get());
    EXPECT_EQ(bare.renderer, nullptr);
    bare.Render(0, nullptr, Rect{0, 0, 10, 10});
    Rect r = bare.GetRendererRect();
    EXPECT_EQ(r.width, 0);
}

// The product of m and its inverse must be within 1e-5 of the identity in every entry. The
// singular matrix, whose second row is twice its first, gives a non-finite inverse entry rather
// than any separate failure signal.
TEST(InvertMatrix3Test, ProductIsIdentity) {
    const float m[9] = {2, 0.5f, 0, -1, 3, 0, 10, -4, 1};
    float inv[9];
    InvertMatrix3(inv, m);
    float product[9];
    MultiplyMatrix3(product, m, inv);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], identity[i], 1e-5f) << i;
    const float singular[9] = {1, 2, 0, 2, 4, 0, 0, 0, 1};
    InvertMatrix3(inv, singular);
    EXPECT_FALSE(std::isfinite(inv[0]));
}

}  // namespace
}  // namespace kelo
