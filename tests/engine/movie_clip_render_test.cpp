// Movie-clip render: culling, clip rectangles on the frame renderer's stack, world clips, and tile rows drawn
// between the clip's children by depth inside z groups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/batch_groups.h"
#include "engine/movie_clip.h"
#include "engine/renderer.h"
#include "engine/shape_drawn_extent.h"
#include "engine/tile_map.h"
#include "tests/support/recording_tile_platform.h"
#include "tests/support/tree_fixtures.h"

namespace kelo {
namespace {

std::vector<std::string>* g_log = nullptr;

void Log(const std::string& s) {
    if (g_log) g_log->push_back(s);
}

std::string RectText(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof(text), "%g,%g,%g,%g", r.x, r.y, r.width, r.height);
    return text;
}

// Logs the clip stack's traffic; pushes of rects with no area fail, as the engine's renderer does when cut away.
class LoggingRenderer : public IRenderer {
public:
    bool PushClipRect(const Rect& rect, bool intersect) override {
        Log(std::string(intersect ? "push& " : "push ") + RectText(rect));
        return !refuse;
    }
    void PopClipRect() override { Log("pop"); }
    void BeginFrame() override {}
    void EndFrame() override {}
    bool refuse = false;
};

class NamedRenderer : public CBaseShapeRenderer {
public:
    explicit NamedRenderer(std::string name) : name_(std::move(name)) {}
    void Release() override { delete this; }
    void Render(const RenderState& clip_state, const RenderState&, ElementHolder*, IRenderer*, int32_t,
                int32_t) override {
        Log(name_);
        clipStateId = clip_state.id;
    }
    uint32_t clipStateId = 0;

private:
    std::string name_;
};

class LoggingGroups : public IBatchGroups {
public:
    void BeginGroup() override { Log("begin"); }
    void EndGroup() override { Log("end"); }
};

class LoggingTiles : public RecordingTilePlatform {
public:
    void DrawTile(const TileDraw& tile, IRenderer* renderer) override {
        RecordingTilePlatform::DrawTile(tile, renderer);
        Log("tile y" + std::to_string(int(tile.position.y)));
    }
};

class MovieClipRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log;
        SetBatchGroups(&groups);
        symbol.element = NewElement(kTagSymbol);
        clip.reset(new TreeItemMovieClip(nullptr, nullptr, &symbol));
        clip->bounds = Rect{0, 0, 100, 100};
    }
    void TearDown() override {
        clip->displayList.clear();
        for (TreeItemShape* s : shapes) delete s;
        clip.reset();
        SetBatchGroups(nullptr);
        g_log = nullptr;
    }

    // A child of the clip with its own logging renderer, placed in the display list by depth.
    TreeItemShape* AddChild(const std::string& name, int32_t depth, Rect bounds) {
        ElementHolder holder;
        holder.element = NewElement(kTagRectangle);
        auto* shape = new TreeItemShape(nullptr, clip.get(), &holder);
        if (shape->renderer) shape->renderer->Release();
        shape->renderer = new NamedRenderer(name);
        shape->depth = depth;
        shape->bounds = bounds;
        clip->InsertByDepth(shape);
        shapes.push_back(shape);
        return shape;
    }

    ElementSymbol& Element() { return *static_cast<ElementSymbol*>(clip->working.element); }

    TreeTestContext context;
    ScopedContext scoped{&context};
    LoggingGroups groups;
    LoggingRenderer renderer;
    std::vector<std::string> log;
    ElementHolder symbol;
    std::unique_ptr<TreeItemMovieClip> clip;
    std::vector<TreeItemShape*> shapes;
};

TEST_F(MovieClipRenderTest, CulledClipDrawsNoChildren) {
    AddChild("a", 0, Rect{0, 0, 10, 10});
    struct Case {
        Rect bounds;
        bool drawn;
    } cases[] = {
        {{0, 0, 100, 100}, true},
        {{200, 0, 10, 10}, false},  // wholly right of the view
        {{0, -50, 10, 40}, false},  // wholly above
        {{100, 100, 5, 5}, true},   // touching the corner counts
    };
    for (const Case& c : cases) {
        log.clear();
        clip->bounds = c.bounds;
        clip->Render(0, &renderer, Rect{0, 0, 100, 100});
        EXPECT_EQ(log.size(), c.drawn ? 1u : 0u) << RectText(c.bounds);
    }
}

TEST_F(MovieClipRenderTest, HiddenOrRemovedClipDrawsNothing) {
    AddChild("a", 0, Rect{0, 0, 10, 10});
    clip->working.element->display = kDisplayHidden;
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    clip->working.element->display = kDisplayShown;
    clip->removed = 1;
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    EXPECT_TRUE(log.empty());
}

TEST_F(MovieClipRenderTest, ClipRectanglePushedUnderTheConcatenatedMatrixAndCullsChildren) {
    // Scaled by 2 at (30, 40); children culled against (0, 0, 100, 50) in the clip's own space.
    clip->localState.matrix[0] = 2.0f;
    clip->localState.matrix[4] = 2.0f;
    clip->localState.matrix[6] = 30.0f;
    clip->localState.matrix[7] = 40.0f;
    clip->bounds = Rect{0, 0, 1000, 1000};
    Element().clipWidth = 100.0f;
    Element().clipHeight = 50.0f;
    AddChild("inside", 0, Rect{10, 10, 5, 5});
    AddChild("outside", 1, Rect{10, 60, 5, 5});  // within the view, below the clip rectangle
    clip->Render(0, &renderer, Rect{0, 0, 1000, 1000});
    EXPECT_EQ(log, (std::vector<std::string>{"push& 30,40,200,100", "inside", "pop"}));
}

TEST_F(MovieClipRenderTest, NegativeClipRectangleReplacesTheEnclosingClip) {
    Element().clipX = 50.0f;
    Element().clipY = 40.0f;
    Element().clipWidth = -20.0f;
    Element().clipHeight = -10.0f;
    AddChild("far", 0, Rect{80, 80, 5, 5});  // outside the box, inside the view: still drawn
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"push 30,30,20,10", "far", "pop"}));
}

TEST_F(MovieClipRenderTest, RefusedClipRectangleHidesTheSubtree) {
    Element().clipWidth = 10.0f;
    Element().clipHeight = 10.0f;
    AddChild("a", 0, Rect{0, 0, 5, 5});
    renderer.refuse = true;
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"push& 0,0,10,10"}));
}

TEST_F(MovieClipRenderTest, WorldClipFollowsTheWorldParentFlag) {
    ElementHolder childSymbol;
    childSymbol.element = NewElement(kTagSymbol);
    TreeItemMovieClip child(nullptr, clip.get(), &childSymbol);
    child.bounds = Rect{0, 0, 10, 10};
    clip->worldParent = 1;
    clip->InsertByDepth(&child);
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    EXPECT_EQ(clip->worldClip, clip.get());
    EXPECT_EQ(child.worldClip, clip.get());  // inherits its owner's world clip
    child.worldParent = 1;
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    EXPECT_EQ(child.worldClip, &child);
    clip->RemoveFromDisplayList(&child);
}

// Draws past its element (a skeleton's pose): `extent` in the element's space.
class PosedRenderer : public NamedRenderer, public IShapeDrawnExtent {
public:
    PosedRenderer(std::string name, Rect drawn) : NamedRenderer(std::move(name)), extent(drawn) {}
    Rect DrawnExtent(ElementHolder*) override { return extent; }
    Rect extent;
};

// A child clip at x -200 holds only an Object item at its origin whose pose spans x 190 .. 210 of the item: on
// screen at -10 .. 10, while the item's and the clip's bounds lie off screen. The pose decides culling alone.
TEST_F(MovieClipRenderTest, ObjectsAndTheirClipsCullByThePoseWithoutGrowingBounds) {
    ElementHolder childSymbol;
    childSymbol.element = NewElement(kTagSymbol);
    TreeItemMovieClip child(nullptr, clip.get(), &childSymbol);
    child.working.element->x = -200.0f;
    child.UpdateTransform();
    clip->InsertByDepth(&child);
    ElementHolder objectHolder;
    objectHolder.element = NewElement(kTagObject);
    TreeItemShapeObject object(nullptr, &child, &objectHolder);
    if (object.renderer) object.renderer->Release();
    auto* posed = new PosedRenderer("pose", Rect{190, -5, 20, 10});
    object.renderer = posed;
    object.Event(kEventEnter, 0, 0);

    Rect clipRect = clip->localRect;  // grows with the child clip's moves alone
    const Rect childRect = child.localRect, childBounds = child.Bounds();
    const Rect objectBounds = object.Bounds();
    const Rect view{0, 0, 100, 100};
    const struct {
        float childX;
        Rect pose;
        bool drawn;
        const char* what;
    } cases[] = {
        {-200, {190, -5, 20, 10}, true, "the pose reaches into view"},
        {-200, {400, -5, 20, 10}, false, "the pose left the view"},
        {-400, {190, -5, 20, 10}, false, "the clip moved the pose out of view"},
        {-195, {190, -5, 20, 10}, true, "and back in"},
        {-195, {0, 0, 0, 0}, false, "nothing drawn: the item's own bounds cull"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        child.working.element->x = c.childX;
        child.transformDirty = 1;
        child.UpdateTransform();
        UnionRect(clipRect, child.Bounds());
        posed->extent = c.pose;
        log.clear();
        clip->Render(0, &renderer, view);
        EXPECT_EQ(log, c.drawn ? std::vector<std::string>{"pose"} : std::vector<std::string>{});
        // What scripts and the pointer read never takes the pose in.
        EXPECT_TRUE(SameRect(object.GetRendererRect(), Rect{}));
        EXPECT_TRUE(SameRect(object.Bounds(), objectBounds));
        EXPECT_TRUE(SameRect(child.localRect, childRect));
        EXPECT_TRUE(SameRect(clip->localRect, clipRect));
        Point onPose{0, 0};
        EXPECT_FALSE(child.HitTest(onPose));
    }
    EXPECT_TRUE(SameRect(childBounds, Rect{-200, 0, 0, 0})) << RectText(childBounds);
    object.Event(kEventLeave, 0, 0);
    clip->RemoveFromDisplayList(&child);
}

// Stagger 0, row pitch 32, one layer at depth 0, ten rows: a child of depth 64 follows tile row 4
// (4 x 32 / 2 = 64), one of depth 1000 follows every row; neither the clip rectangle nor drawing items are drawn.
TEST_F(MovieClipRenderTest, TileRowsInterleaveWithChildrenByDepth) {
    LoggingTiles tiles;
    auto* map = new TileMap;
    clip->tileMap = map;
    ASSERT_TRUE(map->SetMapSize(1, 10, 16, 16, 32, 0));
    ASSERT_TRUE(map->SetTileSet("tiles.png", 16, 16, 0, 0, 1, 1, 0, true));
    map->SetMapDraw(TilePoint{0, 0}, TilePoint{16, 0}, TilePoint{0, 16});
    for (int r = 0; r < 10; ++r) ASSERT_TRUE(map->SetMapData(0, r, 1, 0));
    Element().clipWidth = 5.0f;
    Element().clipHeight = 5.0f;
    AddChild("low", 64, Rect{0, 0, 5, 5});
    AddChild("high", 1000, Rect{0, 0, 5, 5});
    ElementHolder drawing;
    drawing.element = NewElement(kTagRectangle);
    auto* canvasItem = new TreeItemShape(nullptr, clip.get(), &drawing);
    canvasItem->renderer->Release();
    canvasItem->renderer = new NamedRenderer("drawing");
    clip->drawingItems.push_back(canvasItem);

    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    std::vector<std::string> expected;
    for (int r = 0; r < 10; ++r) {
        expected.push_back("tile y" + std::to_string(16 * r));
        expected.push_back("begin");
        if (r == 4) expected.push_back("low");
        expected.push_back("end");
    }
    expected.insert(expected.end(), {"begin", "high", "end"});
    EXPECT_EQ(log, expected);

    // A zero cell colour hides that cell; a layer of negative depth draws opaque whatever the state's alpha.
    log.clear();
    tiles.draws.clear();
    map->SetMapColor(0, 2, 0x00000000u);
    clip->localState.colour = 0x80FFFFFFu;
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    EXPECT_EQ(tiles.draws.size(), 9u);
    for (const TileDraw& d : tiles.draws) EXPECT_EQ(d.state.colour, 0x80FFFFFFu);

    clip->drawingItems.clear();
    delete canvasItem;
    delete map;
    clip->tileMap = nullptr;
}

// A draw leaves each child its place in the display list, which a move reads as a hint for the items it reaches next.
// Moves place every item exactly whether the hint still holds or the list changed since (items gone and freed, the
// order turned round, items moved on before a draw).
TEST_F(MovieClipRenderTest, MovesPlaceEachItemWhateverTheListDidSinceTheDraw) {
    constexpr int kItems = 24;
    for (int i = 0; i < kItems; ++i) AddChild("s" + std::to_string(i), i, Rect{})->localRect = Rect{0, 0, 10, 10};
    const auto moveAll = [&](float y) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            TreeItemShape* s = shapes[i];
            s->working.element->x = float(i) * 3.0f;
            s->working.element->y = y;
            s->transformDirty = 1;
            s->UpdateTransform();
            EXPECT_EQ(RectText(s->bounds), RectText(Rect{float(i) * 3.0f, y, 10, 10})) << "item " << i << ", y " << y;
        }
    };
    moveAll(1.0f);  // never drawn
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    moveAll(2.0f);  // each in the place the draw left it
    for (int i = 0; i < kItems / 3; ++i) {
        clip->RemoveFromDisplayList(shapes[i]);
        delete shapes[i];
    }
    shapes.erase(shapes.begin(), shapes.begin() + kItems / 3);
    moveAll(3.0f);  // every place past the end of the list or taken by another item
    for (TreeItemShape* s : shapes) s->SetZOrder(-s->depth);
    moveAll(4.0f);
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    moveAll(5.0f);  // in the reverse of the drawn order
    EXPECT_EQ(RectText(clip->localRect), RectText(Rect{0, 0, 79, 15}));  // the owner holds every place
}

TEST_F(MovieClipRenderTest, NegativeLayerDepthDrawsOpaque) {
    LoggingTiles tiles;
    auto* map = new TileMap;
    clip->tileMap = map;
    ASSERT_TRUE(map->SetMapSize(1, 1, 16, 16, 32, 0));
    ASSERT_NE(map->AddTileLayer(-1, 0), nullptr);
    ASSERT_TRUE(map->SetTileSet("tiles.png", 16, 16, 0, 0, 1, 1, 0, true));
    ASSERT_TRUE(map->SetMapData(0, 0, 1, 0));
    clip->localState.colour = 0x40FFFFFFu;
    clip->Render(0, &renderer, Rect{0, 0, 100, 100});
    ASSERT_EQ(tiles.draws.size(), 1u);
    EXPECT_EQ(tiles.draws[0].state.colour, 0xFFFFFFFFu);
    delete map;
    clip->tileMap = nullptr;
}

}  // namespace
}  // namespace kelo
