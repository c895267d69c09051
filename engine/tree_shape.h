#pragma once
// Display items: one per placed element. Each keeps the element as built (original) and the copy that scripts and
// tweens change and that is drawn (working); Leave restores the working copy from the original.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/element_state.h"
#include "engine/engine_std_alloc.h"
#include "engine/geometry.h"
#include "engine/movie_data.h"
#include "engine/rect_math.h"
#include "engine/render_state.h"
#include "engine/tree_item.h"
#include "lua/lua_ref.h"

struct lua_State;

namespace kelo {

class IRenderer;
class IShapeRenderer;

// The points of the array at the reference: entry i's fields 1 and 2, 0 when missing or when the entry is not a
// table. At most 2^20 points are read.
std::vector<Point> ReadPointArray(LuaStackRef ref);

class TreeItemShape : public TreeItem {
public:
    // Both element copies from the source (a source without a record of a known tag gives none); fresh state ids
    // (local = counter + 1, concatenated = counter + 2); the shape renderer from IContext::NewShapeRenderer(source).
    TreeItemShape(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemShape() override;  // the renderer's Release, then the element copies

    // Display items start on a cache line, so that the order of the members below decides which lines a frame
    // touches.
    static void* operator new(size_t size) {
        void* p = EngineAllocLineAligned(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) noexcept { EngineFree(p); }

    void Event(uint32_t type, uint32_t flags, double time) override;  // slot 2
    // The Enter event's work; with keepObject the object it makes is left on the top of the item's state's stack,
    // its name key the string at nameIndex of that stack when that is not 0 (one equal to the item's name). Whether
    // an object was left.
    bool Enter(bool keepObject, int nameIndex = 0);
    // A new item of the same class with the same parent and owner over a copy of the working element; the
    // caller owns it. Not entered.
    virtual TreeItemShape* Clone();  // slot 3
    virtual void UpdateTransform();  // slot 4
    // pass: handed on unchanged; view: the visible rectangle in the owner's space.
    virtual void Render(uint32_t pass, IRenderer* renderer, const Rect& view);  // slot 5
    // point: in the owner's space in, in the item's own space out. Left and top edges inside, right and bottom out.
    virtual bool HitTest(Point& point);  // slot 6

    // Creates the renderer if missing and updates it, when renderer dirty.
    void RefreshRenderer() {
        if (rendererDirty) RefreshDirtyRenderer();
    }
    // The renderer's bounds of the working element; zeros without a renderer.
    Rect GetRendererRect();
    // Places the working element by the original's align flags and the viewport offset; returns those flags.
    uint32_t ApplyAlign();

    // Tree operations (tree_operations.cpp). Copy in the owner clip under the name (at most 31 characters),
    // entered and loaded; null without an owner. The owner's object must be on the top of the stack.
    TreeItemShape* Duplicate(const char* name);
    // Removes a run-time child (parent == owner) with the owner's object on the top of the stack; anything else
    // is left alone.
    void Remove();
    // New depth; the owner's display and input lists re-sorted.
    void SetZOrder(int32_t depth);

    // Geometry (item_geometry.cpp). Points of this item's space in the canvas space; owner content space into
    // this item's space; this item's space in the content space of `other` when it is an owner (else the canvas),
    // and back.
    Point GetWorldPos(float x, float y) const;
    Point GetLocalPos(float x, float y) const;
    Point GetRelativePos(const TreeItem* other, float x, float y) const;
    Point GetInvRelativePos(const TreeItem* other, float x, float y) const;
    // The working element's extra points from a Lua array of {x, y}: as given, or widened into a band.
    void MakeLines(LuaStackRef points);
    void MakeLineRect(float thickness, LuaStackRef points);
    // The same over points read before (ReadPointArray): reading runs the array's metamethods.
    void MakeLines(const std::vector<Point>& points);
    void MakeLineRect(float thickness, const std::vector<Point>& points);
    // Re-bases the original position so that alignment yields the current position.
    void SetAlignOrg();

    // Process-wide counter of the state ids of display items (0 at start).
    static uint32_t stateIdCounter;
    static constexpr uint32_t kNoDisplayIndex = 0xFFFFFFFFu;
    static constexpr uint8_t kPositionMoved = 2;  // a transformDirty value (see there)

    // Marks that the working element's position changed (nothing else) and updates.
    void UpdatePosition() {
        if (!transformDirty) transformDirty = kPositionMoved;
        UpdateTransform();
    }

    // The bounds once settled: a growth that nothing above reads leaves them to be made here.
    const Rect& Bounds() {
        if (boundsPending) SettleBounds();
        return bounds;
    }
    // Makes pending bounds now; called before the local rectangle changes, so they are what they were when due.
    void SettleBounds();
    // Drops what updates keep for the next move, so the next update makes the matrix and bounds whole (the tests
    // hold the two ways against each other).
    void ForgetKeptTransform() {
        linearPart.valid = 0;
        cornerExtents.valid = 0;
        valuesKept = 0;
    }

    // The members run in the order a frame reads them, and all that a draw or a move of a plain sprite reads lies
    // in the item's first three lines (with the item on a line): the element, the renderer, the flags, the place in
    // the owner's list, the bounds, the local state and rectangle; past them what only a transformed element's move
    // reads (kept corners and linear part), and last what neither reads. A draw writes nothing here while the item
    // keeps its place (its concatenated state is made for the call alone), so only a move dirties lines.
    ElementHolder working;
    IShapeRenderer* renderer = nullptr;
    uint8_t rendererDirty = 1;
    // Nonzero: the local state is made again at the next update. kPositionMoved: over a state that was current,
    // only the working element's position has changed since (SetX, SetY, SetPos), so that update leaves the values
    // the state took from the element (colour, blend type, blend colour, scale type, R offset) as they are, and a
    // move of a plain sprite reads nothing of the element past its first fields.
    uint8_t transformDirty = 1;
    // `bounds` are TransformRect(local matrix, local rectangle) of the last growth, not made yet (GrowClipBounds).
    uint8_t boundsPending = 0;
    // 1 while the local state's values are those of the working element: set by every update, cleared where the
    // element changes under a current state without an update (a held tween; ForgetKeptTransform).
    uint8_t valuesKept = 0;
    // Its place in the owner's display list when last drawn, or kNoDisplayIndex: a hint, checked before use (see
    // AskForItemsAhead).
    uint32_t displayIndex = kNoDisplayIndex;
    Rect bounds;  // local rectangle under the local matrix: the box in the owner's space (see Bounds)
    // The id of the state a draw hands the renderer: the local state combined with the owner's (a clip keeps that
    // state, see TreeItemMovieClip::concatState, under this id).
    uint32_t concatStateId = 0;
    RenderState localState;
    Rect localRect;  // content box in the item's own space

private:
    // The corners of the local rectangle under the linear part of the matrix (m0, m1, m3, m4) the key holds, with
    // that rectangle.
    struct CornerExtents {
        float key[8];
        LinearExtents extents;
        uint8_t valid = 0;
        uint8_t finite = 0;  // FiniteExtents(extents)
    } cornerExtents;
    // What the last whole computation of the local matrix of a transformed element started from (scale x, y, shear
    // x, y, rotation, origin x, y) and gave (m0..m5, m8): while the element and the matrix still hold them, a move
    // has only the translation to make. An element untransformed by its bits needs none of it; one with a -0 among
    // them is kept here, untransformed = 1.
    struct LinearPart {
        uint8_t valid = 0;
        uint8_t untransformed = 0;
        float inputs[7];
        float outputs[7];
    } linearPart;

public:
    int32_t depth = 0;  // ascending drawing order within the owner
    // Its record and the working copy's lie in blocks of the item's (see the constructor): each is only copied over
    // in place.
    ElementHolder original;

private:
    // The product of GetWorldPos, current while the geometry generation equals worldGeneration.
    mutable float worldMatrix[9] = {};
    mutable uint64_t worldGeneration = 0;

    // RefreshRenderer once the renderer is dirty, out of line: a drawn item pays a test, not a call.
    void RefreshDirtyRenderer();
    // The whole computation of ComputeLocalMatrix, kept for the next move.
    void ComputeWholeLocalMatrix();
    // LocalBounds of a rectangle with extent.
    Rect BoxBounds();
    // Asks, without waiting, for the lines a move reads of the items a few places on in the owner's display list.
    // A script that moves many objects mostly moves them in the order they were placed, which is the order they are
    // drawn in: the items it reaches next are then already on their way, where each would otherwise wait on memory.
    // positionOnly: this move read nothing of its element past the first fields (see transformDirty).
    void AskForItemsAhead(bool positionOnly);

protected:
    // ComputeElementMatrix(working element, local state), the same floats: when only the element's position moved
    // since the last call, only the translation is made again. untransformed: UntransformedBits(working element).
    // keepValues: only the position moved since the last update (see transformDirty), so the state's values and,
    // for an untransformed element, its identity are in place already, and the element's values are left unread.
    [[gnu::always_inline]] void ComputeLocalMatrix(bool untransformed, bool keepValues) {
        const Element& e = *working.element;
        float* m = localState.matrix;
        if (untransformed) {
            // The identity whatever the origin, as the whole computation makes it: writing it costs less than
            // checking it, and nothing kept is read. Kept values: the last update wrote it for these same bits.
            if (!keepValues) {
                WriteIdentityLinearPart(m);
                m[8] = 1.0f;
                WriteElementValues(e, localState);
            }
            WriteElementTranslation(e, m, true);
            return;
        }
        const LinearPart& part = linearPart;
        if (part.valid && std::memcmp(&e.scaleX, part.inputs, 5 * sizeof(float)) == 0 &&
            std::memcmp(&e.originX, part.inputs + 5, 2 * sizeof(float)) == 0 &&
            std::memcmp(m, part.outputs, 6 * sizeof(float)) == 0 &&
            std::memcmp(m + 8, part.outputs + 6, sizeof(float)) == 0) {
            MoveElementMatrix(e, localState, part.untransformed != 0);
            return;
        }
        ComputeWholeLocalMatrix();
    }
    // TransformRect(local matrix, local rectangle), the same floats: under the identity the box is the rectangle's
    // edges moved (IdentityBoxBounds); under another linear part its corners are kept, so a move only adds the new
    // translation (TranslateExtents).
    [[gnu::always_inline]] Rect LocalBounds() {
        const Rect& r = localRect;
        const float* m = localState.matrix;
        if (r.width <= 0.0f && r.height <= 0.0f) return Rect{m[6], m[7], 0.0f, 0.0f};
        static constexpr float kIdentity[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // m0, m1 and m3, m4
        Rect out;
        if (std::memcmp(m, kIdentity, 2 * sizeof(float)) == 0 &&
            std::memcmp(m + 3, kIdentity + 2, 2 * sizeof(float)) == 0 && IdentityBoxBounds(r, m[6], m[7], out))
            return out;
        // A move under the kept corners is answered here; anything else goes the whole way (BoxBounds).
        const CornerExtents& corners = cornerExtents;
        if (corners.valid && corners.finite && std::memcmp(m, corners.key, 2 * sizeof(float)) == 0 &&
            std::memcmp(m + 3, corners.key + 2, 2 * sizeof(float)) == 0 &&
            std::memcmp(&r, corners.key + 4, sizeof(Rect)) == 0 &&
            TranslateFiniteExtents(corners.extents, m[6], m[7], out))
            return out;
        return BoxBounds();
    }

    // Shared by the shape, symbol and object renders: the trailing integers differ, and an object culls by what it
    // draws (extent, in the owner's space) instead of its bounds.
    void RenderWith(IRenderer* renderer, const Rect& view, int32_t pass, int32_t span, const Rect* extent = nullptr);
};

// The text of a label element: its extra bytes up to the first zero byte.
std::string LabelText(const ElementHolder& holder);

class TreeItemShapeLabel : public TreeItemShape {
public:
    TreeItemShapeLabel(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemShapeLabel() override;

    void Event(uint32_t type, uint32_t flags, double time) override;
    TreeItemShape* Clone() override;
    // Looks the text and font up through the global onFindLanguage once per stay in the tree, then draws.
    void Render(uint32_t pass, IRenderer* renderer, const Rect& view) override;

    // Null does nothing; marks the label localised; an equal text changes nothing else.
    void SetText(const char* text);
    // Null or an equal name does nothing; at most 15 characters are kept.
    void SetFont(const char* font);

    uint8_t localised = 0;  // bit 0: text and font were looked up (or set by a script)

private:
    // Asks, without waiting, for the lines a text change reads of the labels a few places on in the owner's display
    // list: a script that changes many labels' texts mostly does so in the order they were placed (as the shapes'
    // AskForItemsAhead).
    void AskForLabelsAhead() const;
};

// Shows a Lua value (Object elements); its Leave finalises the value's native object.
class TreeItemShapeObject : public TreeItemShape {
public:
    TreeItemShapeObject(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemShapeObject() override;  // releases a registry reference still held

    void Event(uint32_t type, uint32_t flags, double time) override;
    // The clone holds a registry reference of its own to the same value.
    TreeItemShape* Clone() override;
    // What the object draws moves without the item moving (a skeleton's pose): the item is culled by the renderer's
    // drawn extent of this frame, and the owner clips' drawn extents grow to hold it. Bounds stay the element's.
    void Render(uint32_t pass, IRenderer* renderer, const Rect& view) override;
    // The shape's, then a move carries the drawn extent to the owner clips too, so that a clip holding nothing else
    // on screen is not culled before the object's first draw there.
    void UpdateTransform() override;

private:
    // The renderer's drawn extent under the local matrix (with the element's rectangle), in the owner's space,
    // grown into the owner clips; false when the renderer has none.
    bool GrowDrawnExtent(Rect& extent);
};

class TreeItemShapePolyLine : public TreeItemShape {
public:
    TreeItemShapePolyLine(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemShapePolyLine() override;

    TreeItemShape* Clone() override;
};

class TreeItemShapeImage : public TreeItemShape {
public:
    TreeItemShapeImage(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemShapeImage() override;  // frees the pixel buffers, releases a texture reference still held

    void Event(uint32_t type, uint32_t flags, double time) override;
    // Starts without pixel buffers; takes a texture reference of its own (texture_ref.h).
    TreeItemShape* Clone() override;

    // The texture of an image file ("media/image/<name>" when prefixed); null or empty drops the texture. The
    // local rectangle takes the texture's size. False when the file gives no texture.
    bool SetImage(const char* name, bool prefixed);
    // A new blank texture of that size.
    bool NewImage(int32_t w, int32_t h);

    // Pixel buffers. Colours from scripts are 0xAARRGGBB and stored with red and blue exchanged; rectangles are
    // clipped to the buffers and a buffer index outside the list does nothing (or gives false).
    // Appends count buffers (256 at most in all) of the texture's size, every word = value; the new count.
    // Nothing without a texture, or when the texture's size differs from that of the buffers already held.
    int32_t AddBuffer(int32_t count, uint32_t value);
    // As AddBuffer, each holding the texture's pixels read back.
    int32_t CaptureBuffer(int32_t count);
    void FillBuffer(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, int32_t buffer);
    // One pixel (row x buffer width + column) per integer value of the table at index; other values are skipped.
    void DotBuffers(lua_State* L, int index, uint32_t argb, int32_t buffer);
    // 5 x 5 kernel summing to 159, divided by 115 and capped at 255: a brightening blur. Neighbours outside the
    // rectangle read as the centre pixel. Source and destination may be one buffer.
    bool GaussianBlur(int32_t x, int32_t y, int32_t w, int32_t h, int32_t source, int32_t destination);
    // Per channel (weight x a + (256 - weight) x b) >> 8, equal words copied; false without a texture.
    bool MergeBuffer(int32_t x, int32_t y, int32_t w, int32_t h, int32_t a, int32_t b, int32_t destination,
                     int32_t weight);
    // Right and bottom exclusive. Source over destination: s + ((256 - source alpha) x d >> 8) on red, green and
    // blue, capped at 255; the destination keeps its alpha.
    bool DrawBuffer(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t source, int32_t destination);
    // The destination takes the source's alpha byte.
    bool DrawMaskBuffer(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t source, int32_t destination);
    // False when either index is outside the list.
    bool SwapBuffer(int32_t i, int32_t j);
    // Uploads the buffer as the texture's (not premultiplied) pixels; false without a texture or when the buffer's
    // size is not the texture's.
    bool MakeImage(int32_t buffer);
    // The buffer's first word, or null for an index outside the list.
    uint32_t* Buffer(int32_t index);

    // Columns x0 .. x1 - 1 of rows y0 .. y1 - 1; empty when nothing is left.
    struct PixelSpan {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool Empty() const { return x0 >= x1 || y0 >= y1; }
        int32_t Width() const { return x1 - x0; }
        int32_t Height() const { return y1 - y0; }
    };
    // What of the rectangle left, top .. right, bottom (exclusive) lies in the buffers. Every rectangle of every
    // buffer operation goes through here: script numbers reach any int32, so edges are summed in 64 bits.
    PixelSpan ClipToBuffers(int64_t left, int64_t top, int64_t right, int64_t bottom) const;
    // The same for x, y, width, height.
    PixelSpan ClipSizedToBuffers(int32_t x, int32_t y, int32_t w, int32_t h) const {
        return ClipToBuffers(x, y, int64_t(x) + w, int64_t(y) + h);
    }

    // Pixel buffers of scripts: each width x height 0xAABBGGRR words from the engine allocator, owned.
    int32_t width = 0;
    int32_t height = 0;
    EngineVector<uint32_t*> buffers;
};

// An image symbol placed by a Symbol element; movie clips derive from it.
class TreeItemShapeSymbol : public TreeItemShape {
public:
    TreeItemShapeSymbol(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemShapeSymbol() override;

    void Event(uint32_t type, uint32_t flags, double time) override;  // the shape's
    TreeItemShape* Clone() override;
    // As the shape, with the pass and the parent frame's span length as trailing integers.
    void Render(uint32_t pass, IRenderer* renderer, const Rect& view) override;
};

// The display item for an element by tag (Polyline and Object elements both give a polyline item); null for an
// unknown tag. Symbol elements give a symbol shape: movie clips are made by the frame builder.
TreeItemShape* NewShapeItem(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);

// Grows the clip's local rectangle, and so its bounds, up the owner chain until a clip does not grow, has fixed
// bounds (message-filter bit 32), has no owner or shows display 3. The last clip grown only marks its bounds
// pending: a moving child grows its owner on every step, and nothing reads the top clip's bounds in between.
void GrowClipBounds(TreeItemMovieClip* clip, const Rect& rect);
// The same walk over the clips' drawn extents (what their items draw past their bounds), which only culling reads.
void GrowClipDrawnExtent(TreeItemMovieClip* clip, const Rect& rect);

// Metatable name of an element tag: "Circle", "Label", ..., "Unknown" for any other tag.
const char* ShapeClassName(uint32_t tag);

}  // namespace kelo
