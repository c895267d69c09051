/*
 * Tests how the engine measures drawn elements and timelines. GetElementRect gives an element's
 * local rectangle by its tag, GetElementBounds places that rectangle through the element's own
 * transform and an optional parent RenderState, and GetTimelineBounds unites the placed bounds of
 * every keyframe of every layer, following symbols into their own timelines. The helpers build
 * timelines on the heap: AddFrame appends a one-keyframe layer, and AddRectangle and AddSymbol
 * push new holders onto a keyframe. The later cases cover cyclic and deeply shared symbol nesting.
 */
#include "engine/bounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/movie_data.h"
#include "engine/render_state.h"
#include "engine/symbol.h"

namespace {

using kelo::ElementHolder;
using kelo::Rect;

// Compares each field within 1e-3 so that rotated corners computed in float still match, and tags
// each failure with `what`.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const char* what = "") {
    EXPECT_NEAR(r.x, x, 1e-3f) << what;
    EXPECT_NEAR(r.y, y, 1e-3f) << what;
    EXPECT_NEAR(r.width, w, 1e-3f) << what;
    EXPECT_NEAR(r.height, h, 1e-3f) << what;
}

template <typename T>
T* Make(ElementHolder& h, uint32_t tag) {
    h.element = kelo::NewElement(tag);
    return static_cast<T*>(h.element);
}

// Every method here is a no-op stub, so a clip's measurements come only from its timeline; the
// cycle test expects GetBounds to agree with GetTimelineBounds on it.
class TestClip : public kelo::CBaseSymbolMovieClip {
public:
    bool Acquire() override { return true; }
    void Invalidate() override {}
};

class TestImage : public kelo::CBaseSymbolImage {
public:
    // A fixed, recognisable rectangle, so a symbol case can show that the image's own bounds were
    // used.
    kelo::Rect GetBounds() override { return {1, 2, 3, 4}; }
    bool Acquire() override { return true; }
    void Invalidate() override {}
    bool LoadFile(const char*, int) override { return true; }
};

// Appends a layer with one keyframe and returns that keyframe.
kelo::FrameData* AddFrame(kelo::Timeline& t) {
    auto* layer = new kelo::LayerData();
    auto* frame = new kelo::FrameData();
    layer->frames.push_back(frame);
    t.layers.push_back(layer);
    return frame;
}

// Returns the holder so that a caller can still change the element after it has been placed.
ElementHolder* AddRectangle(kelo::FrameData* f, float x, float y, float w, float h) {
    auto* holder = new ElementHolder();
    auto* r = Make<kelo::ElementRectangle>(*holder, kelo::kTagRectangle);
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    f->elements.push_back(holder);
    return holder;
}

ElementHolder* AddSymbol(kelo::FrameData* f, kelo::ISymbol* symbol, float x, float y) {
    auto* holder = new ElementHolder();
    auto* s = Make<kelo::ElementSymbol>(*holder, kelo::kTagSymbol);
    s->symbol = symbol;
    s->x = x;
    s->y = y;
    f->elements.push_back(holder);
    return holder;
}

// The origin counts as a point of most shapes. A label of height -10 spans y -10..0, a line to
// (-4, 6) spans x -4..0, and a triangle with the origin, (10, -5) and (-3, 8) spans x -3..10 and y
// -5..8, giving 13 by 13.
TEST(ElementRect, ByTag) {
    {
        ElementHolder h;
        Make<kelo::ElementCircle>(h, kelo::kTagCircle)->radius = 5;
        ExpectRect(kelo::GetElementRect(h), -5, -5, 10, 10, "circle");
    }
    {
        ElementHolder h;
        auto* l = Make<kelo::ElementLabel>(h, kelo::kTagLabel);
        l->width = 30;
        l->height = -10;
        ExpectRect(kelo::GetElementRect(h), 0, -10, 30, 10, "label");
    }
    {
        ElementHolder h;
        auto* l = Make<kelo::ElementLine>(h, kelo::kTagLine);
        l->endX = -4;
        l->endY = 6;
        ExpectRect(kelo::GetElementRect(h), -4, 0, 4, 6, "line");
    }
    {
        ElementHolder h;
        auto* r = Make<kelo::ElementRectangle>(h, kelo::kTagRectangle);
        r->width = 10;
        r->height = 20;
        ExpectRect(kelo::GetElementRect(h), 0, 0, 10, 20, "rectangle");
        // The rectangle depends on the tag at the time of the call, not on how the element was
        // made, so an unrecognised tag measures as empty.
        r->tag = 0x12345678u;
        ExpectRect(kelo::GetElementRect(h), 0, 0, 0, 0, "unknown tag");
    }
    {
        ElementHolder h;
        auto* t = Make<kelo::ElementTriangle>(h, kelo::kTagTriangle);
        t->x1 = 10;
        t->y1 = -5;
        t->x2 = -3;
        t->y2 = 8;
        ExpectRect(kelo::GetElementRect(h), -3, -5, 13, 13, "triangle");
    }
    {
        ElementHolder h;
        Make<kelo::ElementImage>(h, kelo::kTagImage);
        ExpectRect(kelo::GetElementRect(h), 0, 0, 0, 0, "image");
    }
    {
        ElementHolder h;
        ExpectRect(kelo::GetElementRect(h), 0, 0, 0, 0, "no record");
    }
}

TEST(ElementRect, PolylineReadsOnlyThePointsPresent) {
    const float points[] = {1, 2, -5, 7, 3, -1};
    // The points (1,2), (-5,7) and (3,-1) span x -5..3 and y -1..7, giving 8 by 8. Counts above
    // three give the same rectangle because only three whole 8-byte points fit in the 27 bytes of
    // extra data.
    for (uint32_t count : {3u, 10u, 0xFFFFFFFFu}) {
        ElementHolder h;
        auto* p = Make<kelo::ElementPolyline>(h, kelo::kTagPolyline);
        p->pointCount = count;
        h.extra.resize(sizeof(points) + 3);  // a stray partial point is ignored
        std::memcpy(h.extra.data(), points, sizeof(points));
        ExpectRect(kelo::GetElementRect(h), -5, -1, 8, 8, "polyline");
    }
    ElementHolder h;
    auto* p = Make<kelo::ElementPolyline>(h, kelo::kTagPolyline);
    // A count of one reads only (1,2), and the rectangle still reaches back to the origin.
    p->pointCount = 1;
    h.extra.assign(reinterpret_cast<const uint8_t*>(points), reinterpret_cast<const uint8_t*>(points) + sizeof(points));
    ExpectRect(kelo::GetElementRect(h), 0, 0, 1, 2, "first point only");
}

// A 50 by 0 clip size is used as given. Sizes of 0 by 0 or -1 by -1 fall back to the symbol's own
// bounds: the image's fixed rectangle, or the clip's timeline rectangle at 5,5. Without a symbol
// the result is empty unless a clip size is set.
TEST(ElementRect, SymbolUsesClipRectangleUnlessBothExtentsAreZero) {
    TestImage image;
    TestClip clip;
    AddRectangle(AddFrame(clip.timeline), 5, 5, 10, 10);
    struct Case {
        kelo::ISymbol* symbol;
        float clipW, clipH;
        Rect expected;
    } cases[] = {
        {&image, 50, 0, {0, 0, 50, 0}},    {&clip, 50, 0, {0, 0, 50, 0}},   {&image, 0, 0, {1, 2, 3, 4}},
        {&clip, 0, 0, {5, 5, 10, 10}},     {&clip, -1, -1, {5, 5, 10, 10}}, {nullptr, 0, 0, {0, 0, 0, 0}},
        {nullptr, 20, 30, {0, 0, 20, 30}},
    };
    for (const Case& c : cases) {
        ElementHolder h;
        auto* s = Make<kelo::ElementSymbol>(h, kelo::kTagSymbol);
        s->symbol = c.symbol;
        s->clipWidth = c.clipW;
        s->clipHeight = c.clipH;
        const Rect r = kelo::GetElementRect(h);
        ExpectRect(r, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
    }
}

// Scaling and rotation act about (originX, originY) before the move to (x, y). Rotating the 10 by
// 20 rectangle by 90 degrees sends its corner (0,20) to (-20,0), so placed at (100,50) it spans x
// 80..100. Scaling x by 2 about x 5 maps 0..10 to -5..15.
TEST(ElementBounds, RotatedAndScaledElements) {
    struct Case {
        const char* name;
        float x, y, sx, sy, rotation, ox, oy;
        Rect expected;
    } cases[] = {
        {"plain", 100, 50, 1, 1, 0, 0, 0, {100, 50, 10, 20}},
        {"rotated 90", 100, 50, 1, 1, 90, 0, 0, {80, 50, 20, 10}},
        {"rotated 45", 0, 0, 1, 1, 45, 0, 0, {-14.1421f, 0, 21.2132f, 21.2132f}},
        {"scaled about origin", 0, 0, 2, 3, 0, 5, 10, {-5, -20, 20, 60}},
        {"mirrored", 0, 0, -1, 1, 0, 0, 0, {-10, 0, 10, 20}},
        {"rotated about centre", 0, 0, 1, 1, 90, 5, 10, {-5, 5, 20, 10}},
    };
    for (const Case& c : cases) {
        ElementHolder h;
        auto* r = Make<kelo::ElementRectangle>(h, kelo::kTagRectangle);
        r->width = 10;
        r->height = 20;
        r->x = c.x;
        r->y = c.y;
        r->scaleX = c.sx;
        r->scaleY = c.sy;
        r->rotation = c.rotation;
        r->originX = c.ox;
        r->originY = c.oy;
        const Rect b = kelo::GetElementBounds(nullptr, h);
        ExpectRect(b, c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.name);
    }
}

// With 2 in matrix[0] and matrix[4] and 1000 in matrix[6], the element's x of 1 lands at 2*1+1000
// = 1002, and its size doubles to 20 by 40.
TEST(ElementBounds, ParentStatePlacesTheElement) {
    ElementHolder h;
    auto* r = Make<kelo::ElementRectangle>(h, kelo::kTagRectangle);
    r->width = 10;
    r->height = 20;
    r->x = 1;
    kelo::RenderState parent;
    parent.matrix[0] = 2;
    parent.matrix[4] = 2;
    parent.matrix[6] = 1000;
    ExpectRect(kelo::GetElementBounds(&parent, h), 1002, 0, 20, 40);

    // A zero-size element yields its placed origin, not its transformed corner.
    r->width = 0;
    r->height = 0;
    ExpectRect(kelo::GetElementBounds(&parent, h), 1002, 0, 0, 0);
}

TEST(TimelineBounds, EmptyTimelineReadsAsEmpty) {
    kelo::Timeline t;
    // An empty result starts at 100000 with extent -200000, so the first real rectangle replaces
    // it in any union. A caller has to treat a negative width as empty.
    ExpectRect(kelo::GetTimelineBounds(t), 100000, 100000, -200000, -200000);
    AddFrame(t);  // a keyframe without elements changes nothing
    ExpectRect(kelo::GetTimelineBounds(t), 100000, 100000, -200000, -200000);
}

// The parts span x 5..15, -20..-15 and 0..1, and y 5..15, 0..5 and 30..31. Their union is x
// -20..15 and y 0..31, giving 35 by 31. The third part shows that later keyframes of a layer count
// too.
TEST(TimelineBounds, UnionOfAllLayersAndKeyframes) {
    kelo::Timeline t;
    AddRectangle(AddFrame(t), 5, 5, 10, 10);
    kelo::FrameData* f = AddFrame(t);
    AddRectangle(f, -20, 0, 5, 5);
    auto* later = new kelo::FrameData();
    t.layers.back()->frames.push_back(later);
    AddRectangle(later, 0, 30, 1, 1);
    ExpectRect(kelo::GetTimelineBounds(t), -20, 0, 35, 31);
}

TEST(TimelineBounds, NestedClipIsPlacedByItsElement) {
    TestClip inner;
    AddRectangle(AddFrame(inner.timeline), 0, 0, 10, 10);
    kelo::Timeline t;
    auto* s = AddSymbol(AddFrame(t), &inner, 100, 200);
    static_cast<kelo::ElementSymbol*>(s->element)->scaleX = 2;
    // The inner 10 by 10 rectangle is scaled by 2 in x and then moved to (100,200).
    ExpectRect(kelo::GetTimelineBounds(t), 100, 200, 20, 10);
}

TEST(TimelineBounds, SymbolsPlacingEachOtherInACycleEnd) {
    // a places itself and b; b places a. Each cyclic reference reads as an empty clip,
    // which contributes the point where it is placed.
    TestClip a, b;
    kelo::FrameData* fa = AddFrame(a.timeline);
    AddRectangle(fa, 5, 5, 10, 10);
    AddSymbol(fa, &a, 0, 0);
    AddSymbol(fa, &b, 40, 40);
    kelo::FrameData* fb = AddFrame(b.timeline);
    AddSymbol(fb, &a, 0, 0);
    AddRectangle(fb, 0, 0, 1, 1);

    // In a, the rectangle spans 5..15 and a's placement of itself adds the point (0,0). Within b,
    // a's cyclic placement adds (40,40) and b's rectangle adds 40..41, so the union is 0..41 on
    // each axis.
    ExpectRect(kelo::GetTimelineBounds(a.timeline), 0, 0, 41, 41);
    ExpectRect(a.GetBounds(), 0, 0, 41, 41);
    // b: a placed at (0,0) measures a's rectangle (5..15) and a's placement of b as a point (40,40).
    ExpectRect(b.GetBounds(), 0, 0, 40, 40);
}

TEST(TimelineBounds, DeepSharedNestingIsBounded) {
    // 40 clips, each placing the next twice: 2^40 placements if walked in full.
    constexpr int kClips = 40;
    // The vector is never resized after this point, so the addresses of later clips stay valid as
    // symbols.
    std::vector<TestClip> clips(kClips);
    for (int i = 0; i < kClips; ++i) {
        kelo::FrameData* f = AddFrame(clips[i].timeline);
        AddRectangle(f, 0, 0, 1, 1);
        if (i + 1 < kClips) {
            AddSymbol(f, &clips[i + 1], 0, 0);
            AddSymbol(f, &clips[i + 1], 0, 0);
        }
    }
    // Every rectangle sits at the origin, so the result is 1 by 1. The call has to return without
    // visiting each of the repeated placements.
    const Rect r = kelo::GetTimelineBounds(clips[0].timeline);
    ExpectRect(r, 0, 0, 1, 1);
    // The guard leaves no state behind: a later walk measures normally.
    kelo::Timeline t;
    AddRectangle(AddFrame(t), 2, 3, 4, 5);
    ExpectRect(kelo::GetTimelineBounds(t), 2, 3, 4, 5);
}

}  // namespace
