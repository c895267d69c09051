#include "platform/render/kelo_renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "engine/batch_groups.h"
#include "engine/exact_cast.h"
#include "engine/render_state.h"
#include "platform/render/rendering_engine.h"
#include "platform/render/skeleton_batch.h"

namespace {

// The movie-clip render opens z groups of the textured batch through the engine's seam.
class SkeletonBatchGroups : public kelo::IBatchGroups {
public:
    void BeginGroup() override { spine::SkeletonBatch::Instance()->BeginGroup(); }
    void EndGroup() override { spine::SkeletonBatch::Instance()->EndGroup(); }
};

SkeletonBatchGroups g_groups;
int g_liveRenderers = 0;  // the groups stay installed while any renderer lives

// Cuts r to t; false when nothing remains.
bool CutTo(kelo::Rect& r, const kelo::Rect& t) {
    if (r.x < t.x) {
        r.width -= t.x - r.x;
        r.x = t.x;
    }
    if (r.x + r.width > t.x + t.width) r.width = t.x + t.width - r.x;
    if (r.y < t.y) {
        r.height -= t.y - r.y;
        r.y = t.y;
    }
    if (r.y + r.height > t.y + t.height) r.height = t.y + t.height - r.y;
    return r.width > 0.0f && r.height > 0.0f;
}

GLint TruncateToInt(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return static_cast<GLint>(f);
}

// Scissors the drawing that follows to a clip rect (none when it is all zero) until EndScissor. Clip rects are in
// the frame's pixels; the scissor box is in the window's, where the frame may be moved.
bool BeginScissor(const kelo::Rect& clip) {
    if (!(clip.width > 0.0f && clip.height > 0.0f)) return false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glEnable(GL_SCISSOR_TEST);
    glScissor(TruncateToInt(clip.x) + viewport[0], TruncateToInt(clip.y) + viewport[1], TruncateToInt(clip.width),
              TruncateToInt(clip.height));
    return true;
}

void EndScissor(bool scissored) {
    if (scissored) glDisable(GL_SCISSOR_TEST);
}

ColorVertex MakeVertex(const kelo::Point& p, const uint8_t colour[4]) {
    ColorVertex v;
    v.x = p.x;
    v.y = p.y;
    v.colour[0] = colour[0];
    v.colour[1] = colour[1];
    v.colour[2] = colour[2];
    v.colour[3] = colour[3];
    return v;
}

// 0xAARRGGBB as a vertex's R, G, B, A bytes, read as one word.
uint32_t VertexColour(uint32_t c) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
#else
    const uint8_t bytes[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
#endif
}

// A colour and dark colour as a vertex stores them, side by side.
uint64_t PairOf(uint32_t colour, uint32_t dark) {
    const uint32_t words[2] = {VertexColour(colour), VertexColour(dark)};
    uint64_t pair;
    std::memcpy(&pair, words, 8);
    return pair;
}

// 0xAARRGGBB with R, G, B times A / 255.
uint32_t Premultiplied(uint32_t c) {
    const uint32_t a = c >> 24;
    return (c & 0xFF000000u) | ((c >> 16 & 0xFFu) * a / 255) << 16 | ((c >> 8 & 0xFFu) * a / 255) << 8 |
           (c & 0xFFu) * a / 255;
}

// What a textured piece takes from its texture, tint, flags and dark colour: the colour pair (premultiplied with
// the texture), the batch's state word and the blend factors.
struct PieceStyle {
    uint32_t colour;  // 0xAARRGGBB
    uint32_t dark;
    uint32_t stateWord;
    uint64_t blend;  // source factor in the low half
};

[[gnu::always_inline]] inline PieceStyle StyleOf(const TextureRecord& texture, uint32_t C, uint32_t F, uint32_t D) {
    PieceStyle s;
    s.colour = C;
    s.dark = D;
    if (texture.premultiplied) {
        if ((C >> 24) != 255) s.colour = Premultiplied(C);
        if ((D >> 24) != 255 && (D & 0xFFFFFFu) != 0) s.dark = Premultiplied(D);  // black stays black
    }
    const uint32_t source = texture.premultiplied ? GL_ONE : GL_SRC_ALPHA;
    uint32_t sourceFactor = source, destinationFactor = GL_ONE_MINUS_SRC_ALPHA;
    if (F & 0x100) {
        sourceFactor = GL_DST_COLOR;
        destinationFactor = GL_ONE_MINUS_SRC_ALPHA;
    } else if (F & 0x200) {
        sourceFactor = GL_ONE;
        destinationFactor = GL_ONE_MINUS_SRC_COLOR;
    } else if (F & 0x1) {
        destinationFactor = GL_ONE;
    }
    s.blend = uint64_t(sourceFactor) | (uint64_t(destinationFactor) << 32);
    s.stateWord = F;
    if (texture.linear == 0) s.stateWord |= spine::SkeletonBatch::kStateNearest;
    if ((s.dark >> 24) == 0 || (F & 0x20) != 0 || (s.dark & 0xFFFFFFu) == 0) {
        s.stateWord |= spine::SkeletonBatch::kStateSingleTint;
    }
    return s;
}

// A quad's two triangles (0, 1, 2) and (2, 3, 0) from the piece's base.
void QuadIndices(uint16_t* indices, uint32_t from) {
    const uint16_t base = static_cast<uint16_t>(from);
    indices[0] = base;
    indices[1] = uint16_t(base + 1);
    indices[2] = uint16_t(base + 2);
    indices[3] = uint16_t(base + 2);
    indices[4] = uint16_t(base + 3);
    indices[5] = base;
}

// The style of a quad of these inputs.
template <class Style>
Style QuadStyleOf(int32_t premultiplied, uint8_t linear, uint32_t C, uint32_t F, uint32_t D) {
    TextureRecord kind;
    kind.premultiplied = premultiplied;
    kind.linear = linear;
    const PieceStyle s = StyleOf(kind, C, F, D);
    return Style{C, F, D, premultiplied, linear, s.stateWord, s.blend, PairOf(s.colour, s.dark)};
}

// Queues the four vertices and six indices of an unclipped quad as DrawTexturedPolygon queues them, but for the
// vertices, which the caller writes with the colour pair. Null when the storage cannot take it. With continuing,
// only a quad that continues the last piece is queued (null otherwise, nothing done): no call is made. style: the
// last quad's, made anew when this one asks otherwise.
template <class Style>
[[gnu::always_inline]] inline spine::SkeletonBatch::Vertex* QueueQuad(const TextureRecord* texture, uint32_t C,
                                                                      uint32_t F, uint32_t D, bool continuing,
                                                                      Style& style, uint64_t* pair) {
    if (style.colour != C || style.flags != F || style.dark != D || style.premultiplied != texture->premultiplied ||
        style.linear != texture->linear) {
        style = QuadStyleOf<Style>(texture->premultiplied, texture->linear, C, F, D);
    }
    spine::SkeletonBatch::Piece piece;
    if (continuing) {
        spine::SkeletonBatch* batch = spine::SkeletonBatch::IfMade();
        if (!batch || !batch->ContinueQuad(texture, style.blend, style.stateWord, &piece)) return nullptr;
        kelo::NextRenderStateId();  // the piece's own state, as every drawn state, takes an id
    } else {
        kelo::NextRenderStateId();
        if (!spine::SkeletonBatch::Instance()->PushQuad(texture, style.blend, style.stateWord, &piece)) return nullptr;
    }
    QuadIndices(piece.indices, piece.base);
    *pair = style.pair;
    return piece.vertices;
}

// A vertex's position, colour pair (PairOf: adjacent in a vertex, one store) and texture coordinates; z is left
// as the storage holds it.
void PutVertex(spine::SkeletonBatch::Vertex& v, float x, float y, uint64_t pair, float u, float t) {
    static_assert(offsetof(spine::SkeletonBatch::Vertex, dark) == offsetof(spine::SkeletonBatch::Vertex, colour) + 4,
                  "the pair is stored at once");
    v.x = x;
    v.y = y;
    std::memcpy(reinterpret_cast<uint8_t*>(&v) + offsetof(spine::SkeletonBatch::Vertex, colour), &pair, 8);
    v.u = u;
    v.v = t;
}

}  // namespace

KeloRenderer::KeloRenderer() : KeloRenderer(CreateRenderingEngine()) {
    if (engine_) engine_->Initialize();
}

KeloRenderer::KeloRenderer(IRenderingEngine* engine)
    : quadStyle_(QuadStyleOf<QuadStyle>(0, 0, 0, 0, 0)), engine_(engine) {
    ++g_liveRenderers;
    kelo::SetBatchGroups(&g_groups);
}

KeloRenderer::~KeloRenderer() {
    if (--g_liveRenderers == 0 && kelo::GetBatchGroups() == &g_groups) kelo::SetBatchGroups(nullptr);
    delete engine_;
}

void KeloRenderer::ColourBytes(uint32_t c, uint8_t out[4]) {
    out[0] = uint8_t(c >> 16);
    out[1] = uint8_t(c >> 8);
    out[2] = uint8_t(c);
    out[3] = uint8_t(c >> 24);
}

const kelo::Rect* KeloRenderer::TopClip() const {
    if (clips_.empty() || !clips_.back().bounded) return nullptr;
    return &clips_.back().rect;
}

bool KeloRenderer::PushClipRect(const kelo::Rect& rect, bool intersect) {
    if (rect.width > kUnboundedClip && rect.height > kUnboundedClip) {
        // Adds no clip of its own, but the caller pops after it: keep an entry that repeats the clip in force, so
        // that pop leaves the enclosing clip in place.
        Clip same;
        if (!clips_.empty()) {
            same = clips_.back();
        } else {
            same.bounded = false;
        }
        clips_.push_back(same);
        return true;
    }
    Clip clip;
    clip.rect = rect;
    const kelo::Rect* top = TopClip();
    if (intersect && top && !CutTo(clip.rect, *top)) return false;
    clips_.push_back(clip);
    return true;
}

void KeloRenderer::PopClipRect() {
    if (!clips_.empty()) clips_.pop_back();
}

bool KeloRenderer::ClipToTop(kelo::Rect& rect) const {
    const kelo::Rect* top = TopClip();
    if (!top) return true;
    if (rect.width <= 0.0f || rect.height <= 0.0f) {
        rect = *top;
    } else {
        CutTo(rect, *top);
    }
    return rect.width > 0.0f && rect.height > 0.0f;
}

void KeloRenderer::BeginFrame() {
    if (engine_) engine_->SetOrtho2D();
}

void KeloRenderer::EndFrame() { Flush(); }

void KeloRenderer::FlushTextured() { spine::SkeletonBatch::Instance()->Flush(); }

void KeloRenderer::Flush() {
    FlushTextured();
    FlushLines();
    FlushTriangles();
}

void KeloRenderer::FlushLines() {
    if (lines_.empty()) return;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const bool scissored = BeginScissor(pendingClip_);
    if (engine_) engine_->DrawLines(lines_.data(), static_cast<int32_t>(lines_.size() / 2));
    EndScissor(scissored);
    lines_.clear();
}

void KeloRenderer::FlushTriangles() {
    if (triangles_.empty()) return;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const bool scissored = BeginScissor(pendingClip_);
    if (engine_) engine_->DrawTriangles(triangles_.data(), static_cast<int32_t>(triangles_.size() / 3));
    EndScissor(scissored);
    triangles_.clear();
}

bool KeloRenderer::TakeClip(std::vector<ColorVertex>& pending) {
    kelo::Rect clip;
    if (!ClipToTop(clip)) return false;
    // A batch is drawn under one clip: what was queued under another goes first.
    if (!pending.empty() && !SameRect(clip, pendingClip_)) {
        if (&pending == &lines_) {
            FlushLines();
        } else {
            FlushTriangles();
        }
    }
    pendingClip_ = clip;
    return true;
}

void KeloRenderer::DrawLineStrip(const kelo::Point* points, int32_t count, uint32_t colour, uint32_t, float) {
    if (!points || count < 2) return;
    FlushTextured();
    FlushTriangles();
    if (!TakeClip(lines_)) return;
    uint8_t bytes[4];
    ColourBytes(colour, bytes);
    for (int32_t i = 0; i + 1 < count; ++i) {
        lines_.push_back(MakeVertex(points[i], bytes));
        lines_.push_back(MakeVertex(points[i + 1], bytes));
    }
}

void KeloRenderer::AddTriangle(const kelo::Point& a, const kelo::Point& b, const kelo::Point& c, uint32_t colour) {
    uint8_t bytes[4];
    ColourBytes(colour, bytes);
    triangles_.push_back(MakeVertex(a, bytes));
    triangles_.push_back(MakeVertex(b, bytes));
    triangles_.push_back(MakeVertex(c, bytes));
}

void KeloRenderer::FillTriangle(const kelo::Point* p, uint32_t colour, uint32_t, float) {
    if (!p) return;
    FlushTextured();
    FlushLines();
    if (!TakeClip(triangles_)) return;
    AddTriangle(p[0], p[1], p[2], colour);
}

void KeloRenderer::FillQuad(const kelo::Point* p, uint32_t colour, uint32_t, float) {
    if (!p) return;
    FlushTextured();
    FlushLines();
    if (!TakeClip(triangles_)) return;
    AddTriangle(p[0], p[1], p[2], colour);
    AddTriangle(p[3], p[0], p[2], colour);
}

void KeloRenderer::DrawQuadStrip(const kelo::Point* p, int32_t count, uint32_t colour, uint32_t, float) {
    if (!p || count < 2) return;
    FlushTextured();
    FlushLines();
    if (count < 4 || !TakeClip(triangles_)) return;
    for (int32_t k = 0; 2 * k + 3 < count; ++k) {
        const kelo::Point& l0 = p[2 * k];
        const kelo::Point& r0 = p[2 * k + 1];
        const kelo::Point& l1 = p[2 * k + 2];
        const kelo::Point& r1 = p[2 * k + 3];
        AddTriangle(l0, r0, r1, colour);
        AddTriangle(l1, l0, r1, colour);
    }
}

void KeloRenderer::DrawTexturedPolygon(const TextureRecord* texture, const kelo::Point* P, const kelo::Point* U,
                                       uint32_t C, uint32_t F, uint32_t D, int32_t n) {
    if (!texture || (C >> 24) == 0) return;
    FlushLines();
    FlushTriangles();
    if (!P || !U || n <= 0 || (n != 4 && n % 3 != 0)) return;
    if (const kelo::Rect* top = TopClip()) {
        float minX = P[0].x, minY = P[0].y, maxX = P[0].x, maxY = P[0].y;
        for (int32_t i = 1; i < n; ++i) {
            minX = std::min(minX, P[i].x);
            minY = std::min(minY, P[i].y);
            maxX = std::max(maxX, P[i].x);
            maxY = std::max(maxY, P[i].y);
        }
        if (!(minX < top->x + top->width && minY < top->y + top->height && maxX >= top->x && maxY >= top->y)) {
            return;
        }
    }

    const PieceStyle style = StyleOf(*texture, C, F, D);
    const uint32_t colour = style.colour, dark = style.dark;
    const bool gradient = (F & 0x20) != 0;
    kelo::NextRenderStateId();  // the piece's own state, as every drawn state, takes an id

    kelo::Rect clip;
    if (!ClipToTop(clip)) return;
    spine::SkeletonBatch::ClipRecord record;
    record.x = clip.x;
    record.y = clip.y;
    record.width = clip.width;
    record.height = clip.height;

    spine::SkeletonBatch::Piece piece;
    if (!spine::SkeletonBatch::Instance()->PushPiece(texture, style.blend, style.stateWord, record, n, n == 4 ? 6 : n,
                                                     &piece)) {
        return;
    }
    if (n == 4) {
        QuadIndices(piece.indices, piece.base);
    } else {
        const uint16_t base = static_cast<uint16_t>(piece.base);
        for (int32_t i = 0; i < n; ++i) piece.indices[i] = static_cast<uint16_t>(base + i);
    }
    spine::SkeletonBatch::Vertex* vertices = piece.vertices;
    if (gradient) {
        // Vertices 2 and later take the dark colour with the AND of the two alphas; the dark is not used.
        const uint32_t near = VertexColour(colour),
                       far = VertexColour((dark & 0x00FFFFFFu) | (colour & dark & 0xFF000000u));
        for (int32_t i = 0; i < n; ++i) {
            spine::SkeletonBatch::Vertex& v = vertices[i];
            v.x = P[i].x;
            v.y = P[i].y;
            v.u = U[i].x;
            v.v = U[i].y;
            std::memcpy(v.colour, i >= 2 ? &far : &near, 4);
        }
        return;
    }
    const uint64_t pair = PairOf(colour, dark);
    for (int32_t i = 0; i < n; ++i) PutVertex(vertices[i], P[i].x, P[i].y, pair, U[i].x, U[i].y);
}

void KeloRenderer::DrawTexturedRect(const TextureRecord* texture, float x0, float y0, float x1, float y1, float u0,
                                    float v0, float u1, float v1, uint32_t C, uint32_t F, uint32_t D) {
    // The quad that continues the last piece is written without a call, so nothing is kept across one.
    uint64_t pair;
    spine::SkeletonBatch::Vertex* v =
        Unhindered(texture, C, F) ? QueueQuad(texture, C, F, D, true, quadStyle_, &pair) : nullptr;
    if (!v) {
        DrawTexturedRectSlowly(texture, x0, y0, x1, y1, u0, v0, u1, v1, C, F, D);
        return;
    }
    PutVertex(v[0], x0, y0, pair, u0, v0);
    PutVertex(v[1], x1, y0, pair, u1, v0);
    PutVertex(v[2], x1, y1, pair, u1, v1);
    PutVertex(v[3], x0, y1, pair, u0, v1);
}

void KeloRenderer::DrawTexturedRectSlowly(const TextureRecord* texture, float x0, float y0, float x1, float y1,
                                          float u0, float v0, float u1, float v1, uint32_t C, uint32_t F, uint32_t D) {
    const kelo::Point P[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    DrawTexturedQuad(texture, P, u0, v0, u1, v1, C, F, D);
}

void KeloRenderer::DrawTexturedQuad(const TextureRecord* texture, const kelo::Point* P, float u0, float v0, float u1,
                                    float v1, uint32_t C, uint32_t F, uint32_t D) {
    if (!Unhindered(texture, C, F) || !P) {
        const kelo::Point U[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        DrawTexturedPolygon(texture, P, U, C, F, D, 4);
        return;
    }
    uint64_t pair;
    spine::SkeletonBatch::Vertex* v = QueueQuad(texture, C, F, D, false, quadStyle_, &pair);
    if (!v) return;
    PutVertex(v[0], P[0].x, P[0].y, pair, u0, v0);
    PutVertex(v[1], P[1].x, P[1].y, pair, u1, v0);
    PutVertex(v[2], P[2].x, P[2].y, pair, u1, v1);
    PutVertex(v[3], P[3].x, P[3].y, pair, u0, v1);
}

KeloRenderer* AsKeloRenderer(kelo::IRenderer* renderer) {
    return kelo::ExactOrDynamicCast<KeloRenderer>(renderer);
}
