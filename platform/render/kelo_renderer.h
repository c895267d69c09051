#pragma once
// The engine's one frame renderer: clip-rectangle stack, batches of untextured lines and triangles, and textured
// polygons turned into commands of the textured batch. Untextured and textured drawing alike is scissored by the
// clip in force when it was queued. All coordinates are framebuffer pixels, origin bottom left,
// y up; colours are 0xAARRGGBB. Main thread only, with the GL context current.

#include <cstdint>
#include <vector>

#include "engine/geometry.h"
#include "engine/renderer.h"
#include "platform/render/color_vertex.h"
#include "engine/texture_record.h"

class IRenderingEngine;

class KeloRenderer : public kelo::IRenderer {
public:
    using ColorVertex = ::ColorVertex;

    // Clip rectangles wider and taller than this add no clipping of their own.
    static constexpr float kUnboundedClip = 10000.0f;

    // Creates the rendering engine of the current context (ES2 or ES1) and initialises it.
    KeloRenderer();
    // Takes an engine made and initialised by the caller (tests wrap the real engine); owned from here on.
    explicit KeloRenderer(IRenderingEngine* engine);
    ~KeloRenderer() override;
    KeloRenderer(const KeloRenderer&) = delete;
    KeloRenderer& operator=(const KeloRenderer&) = delete;

    bool PushClipRect(const kelo::Rect& rect, bool intersect) override;
    void PopClipRect() override;
    void BeginFrame() override;
    void EndFrame() override;

    // An open strip of count - 1 one-pixel lines; nothing below 2 points. blend and width are not applied.
    void DrawLineStrip(const kelo::Point* points, int32_t count, uint32_t colour, uint32_t blend = 0,
                       float width = 1.0f);
    void FillTriangle(const kelo::Point* points, uint32_t colour, uint32_t blend = 0, float width = 1.0f);
    // Triangles (p0, p1, p2) and (p3, p0, p2).
    void FillQuad(const kelo::Point* points, uint32_t colour, uint32_t blend = 0, float width = 1.0f);
    // The band between left/right pairs (ComputeThickPolyline's output): count / 2 - 1 quads; an odd last point is
    // ignored; below 2 points nothing at all.
    void DrawQuadStrip(const kelo::Point* points, int32_t count, uint32_t colour, uint32_t blend = 0,
                       float width = 1.0f);
    // A textured quad (count 4) or triangle list (count a multiple of 3) into the textured batch. flags: the
    // render state's blend type; dark: its blend colour. Other counts draw nothing.
    void DrawTexturedPolygon(const TextureRecord* texture, const kelo::Point* positions, const kelo::Point* uvs,
                             uint32_t colour, uint32_t flags, uint32_t dark, int32_t count);
    // The quad (x0, y0), (x1, y0), (x1, y1), (x0, y1) showing the texture coordinates (u0, v0), (u1, v0), (u1, v1),
    // (u0, v1): what DrawTexturedPolygon queues for those corners, byte for byte. An image's common case, drawn with
    // less work while nothing clips, no untextured drawing waits and the flags ask for no gradient.
    void DrawTexturedRect(const TextureRecord* texture, float x0, float y0, float x1, float y1, float u0, float v0,
                          float u1, float v1, uint32_t colour, uint32_t flags, uint32_t dark);
    // Any four corners over the same rectangle of texture coordinates.
    void DrawTexturedQuad(const TextureRecord* texture, const kelo::Point* positions, float u0, float v0, float u1,
                          float v1, uint32_t colour, uint32_t flags, uint32_t dark);

    // Cuts the rect to the current clip; an empty rect becomes the clip itself. True when something remains; an
    // all-zero rect stays all zero (no scissor) without a clip.
    bool ClipToTop(kelo::Rect& rect) const;

    // The textured batch, then the lines, then the triangles.
    void Flush();
    void FlushLines();
    void FlushTriangles();

    // Observers.
    // The clip in force, or null when nothing clips.
    const kelo::Rect* TopClip() const;
    size_t ClipDepth() const { return clips_.size(); }
    size_t LineVertexCount() const { return lines_.size(); }
    size_t TriangleVertexCount() const { return triangles_.size(); }

    // 0xAARRGGBB as bytes R, G, B, A.
    static void ColourBytes(uint32_t colour, uint8_t out[4]);

private:
    struct Clip {
        kelo::Rect rect;
        bool bounded = true;  // false: an unbounded push over an empty stack
    };

    void FlushTextured();
    // DrawTexturedRect's quad that does not continue the last piece.
    [[gnu::noinline]] void DrawTexturedRectSlowly(const TextureRecord* texture, float x0, float y0, float x1, float y1,
                                                  float u0, float v0, float u1, float v1, uint32_t colour,
                                                  uint32_t flags, uint32_t dark);
    // Makes the clip in force the one of the pending untextured batch (lines_ or triangles_), flushing what that
    // batch queued under another clip. False when the clip leaves nothing to draw.
    bool TakeClip(std::vector<ColorVertex>& pending);
    // Whether a quad may skip the general path's clip test and flushes, which would do nothing for it.
    bool Unhindered(const TextureRecord* texture, uint32_t colour, uint32_t flags) const {
        return texture && (colour >> 24) != 0 && (flags & 0x20) == 0 && lines_.empty() && triangles_.empty() &&
               (clips_.empty() || !clips_.back().bounded);
    }
    void AddTriangle(const kelo::Point& a, const kelo::Point& b, const kelo::Point& c, uint32_t colour);

    // What a textured quad takes from its tint, flags, dark colour and texture kind (premultiplied, linear): the
    // batch's state word, the blend factors and the vertices' colour pair, kept for the next quad that asks the same
    // (a run of sprites does). Always an answer: made for all-zero inputs at first.
    struct QuadStyle {
        uint32_t colour;
        uint32_t flags;
        uint32_t dark;
        int32_t premultiplied;
        uint8_t linear;
        uint32_t stateWord;
        uint64_t blend;  // source factor in the low half
        uint64_t pair;   // colour and dark colour as stored
    };

    QuadStyle quadStyle_;
    IRenderingEngine* engine_ = nullptr;
    std::vector<Clip> clips_;
    std::vector<ColorVertex> lines_;
    std::vector<ColorVertex> triangles_;
    kelo::Rect pendingClip_;  // the scissor of the pending lines or triangles (all zero: none)
};

// The frame renderer as a KeloRenderer; null for any other implementation.
KeloRenderer* AsKeloRenderer(kelo::IRenderer* renderer);
