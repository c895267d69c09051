/*
 * Queues textured triangle geometry as commands and draws it in as few indexed draws as it can.
 * Commands usually point into the batch's own growable vertex and index storage, and growing it
 * rebases every queued pointer into it. Pushes between BeginGroup and EndGroup stay sorted by z,
 * and PushPieceSlowly may extend the last command instead of adding one. Flush splits the queue
 * into runs sharing texture, clip rectangle, state word and blend factors, then stages and draws
 * each run through the IRenderingEngine instance. After that it empties the queue.
 */
#include "platform/render/skeleton_batch.h"

#include <GLES2/gl2.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/render/rendering_engine.h"
#include "platform/render/texture2d.h"
#include "platform/render/texture_gl.h"

namespace spine {

namespace {

// Only the rectangle is compared. Clip colour and dark are written into each command's vertices
// when staged, so they may differ within one run.
bool SameClipRect(const SkeletonBatch::ClipRecord& a, const SkeletonBatch::ClipRecord& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Everything DrawRun sets once per draw from the run's head must match: texture, scissor
// rectangle, state word and blend factors.
bool Mergeable(const SkeletonBatch::Command& a, const SkeletonBatch::Command& b) {
    return a.texture == b.texture && SameClipRect(a.clip, b.clip) && a.state.blendType == b.state.blendType &&
           a.sourceFactor == b.sourceFactor && a.destinationFactor == b.destinationFactor;
}

// The largest of n indices (0 for none).
uint16_t LargestIndex(const uint16_t* p, size_t n) {
    size_t k = 0;
    uint16_t top = 0;
#if defined(__SSE2__)
    // Eight at a time: SSE2's 16-bit maximum is signed, so each index is taken with its top bit flipped.
    if (n >= 8) {
        // XOR with INT16_MIN maps 0..65535 onto -32768..32767 in the same order, so 65535 becomes
        // 32767 and the signed maximum picks it. The second XOR undoes the mapping.
        const __m128i flip = _mm_set1_epi16(INT16_MIN);
        __m128i most = flip;  // 0, flipped
        for (; k + 8 <= n; k += 8) {
            most = _mm_max_epi16(most, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), flip));
        }
        most = _mm_xor_si128(most, flip);
        uint16_t lanes[8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), most);
        top = *std::max_element(lanes, lanes + 8);
    }
#endif
    // Takes the indices past the last full group of eight, or all of them without SSE2.
    for (; k < n; ++k) top = std::max(top, p[k]);
    return top;
}

// Geometry a run can draw: counts in range, pointers present, every index inside the command's vertices.
bool Drawable(const SkeletonBatch::Command& c) {
    const SkeletonBatch::Geometry& g = c.geometry;
    if (g.vertexCount <= 0 || g.indexCount < 3 || g.vertices == nullptr || g.indices == nullptr) {
        return false;
    }
    const uint16_t* i = g.indices;
    // Six indices are checked directly, without a call to LargestIndex.
    if (g.indexCount == 6) {  // a quad, most of what is queued
        return std::max({i[0], i[1], i[2], i[3], i[4], i[5]}) < g.vertexCount;
    }
    // Only whole triangles are checked, as DrawRun draws only those: 8 indices check and draw the
    // first 6.
    return LargestIndex(i, static_cast<size_t>(g.indexCount / 3) * 3) < g.vertexCount;
}

GLint TruncateToInt(float f) {
    // NaN is the only float unequal to itself.
    if (!(f == f)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31, so anything at or above it clamps instead of
    // overflowing the cast.
    if (f >= 2147483520.0f) {
        return INT_MAX;
    }
    if (f <= -2147483648.0f) {
        return INT_MIN;
    }
    return static_cast<GLint>(f);
}

bool InStorage(const void* p, const void* base, size_t bytes) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    return a >= b && a <= b + bytes;
}

}  // namespace

SkeletonBatch::SkeletonBatch()
    : vertices_(kInitialVertices),
      indices_(new uint16_t[kInitialIndices]),
      indexCapacity_(kInitialIndices),
      staging_(new uint8_t[kInitialStaging]),
      stagingSize_(kInitialStaging) {
    // The pool starts with kInitialCommands commands ready to take.
    AddCommands(kInitialCommands);
}

void SkeletonBatch::AddCommands(size_t n) {
    // One block per growth: a frame of many drawers allocates a few blocks, not a command each.
    blocks_.emplace_back(new Command[n]);
    // pool_ holds pointers into blocks that never move, so a Command pointer stays valid while
    // pool_ itself reallocates.
    Command* block = blocks_.back().get();
    pool_.reserve(pool_.size() + n);
    for (size_t i = 0; i < n; ++i) {
        // Each command takes an id from kelo::NextRenderStateId when it is created.
        block[i].state.id = kelo::NextRenderStateId();
        pool_.push_back(block + i);
    }
}

SkeletonBatch::~SkeletonBatch() {
    // Clears made_ only when it names this batch.
    if (made_ == this) made_ = nullptr;
}

SkeletonBatch::Vertex* SkeletonBatch::GrowVertices(uint32_t n) {
    // Written as a subtraction so that used_ plus n cannot wrap. A null return leaves nothing
    // reserved.
    if (n > kMaxVertices - used_) {
        return nullptr;
    }
    if (vertices_.size() - used_ < n) {
        const Vertex* oldBase = vertices_.data();
        const size_t oldBytes = vertices_.size() * sizeof(Vertex);
        // Roughly doubles past the need and stays within kMaxVertices: 100 slots with 90 used and
        // n 20 ask for 241.
        const size_t grown = std::min<size_t>(2 * (vertices_.size() + n) + 1, kMaxVertices);
        vertices_.resize(grown);
        Vertex* newBase = vertices_.data();
        // resize may move the vector, so each queued command whose vertices point into the old
        // storage is shifted by the same offset. Vertices in a drawer's own memory are left alone.
        for (uint32_t i = 0; i < count_; ++i) {
            Vertex*& v = pool_[i]->geometry.vertices;
            if (v != nullptr && InStorage(v, oldBase, oldBytes)) {
                v = newBase + (v - oldBase);
            }
        }
    }
    Vertex* p = vertices_.data() + used_;
    used_ += n;
    return p;
}

// Clamped at zero, so giving back more than is reserved just empties the reservation.
void SkeletonBatch::FreeVertices(uint32_t n) { used_ -= std::min(n, used_); }

uint16_t* SkeletonBatch::GrowIndices(int32_t n) {
    // Null for a negative count, or when indexSize_ plus n would pass INT32_MAX.
    if (n < 0 || n > INT32_MAX - indexSize_) {
        return nullptr;
    }
    if (indexCapacity_ - indexSize_ < n) {
        // Geometric growth: a frame of many small drawers reallocates (and re-points every command) a few times,
        // not once per drawer.
        const int64_t wanted = int64_t(indexSize_) + n;
        // Capacity at least doubles: 1000 holding 990, with n 30, grows to 2000, not 1020.
        const int32_t capacity = int32_t(std::min<int64_t>(std::max<int64_t>(wanted, 2 * int64_t(indexCapacity_)),
                                                           INT32_MAX));
        std::unique_ptr<uint16_t[]> grown(new uint16_t[static_cast<size_t>(capacity)]);
        // Only the used prefix is copied and rebased; the tail beyond it has nothing to keep.
        std::memcpy(grown.get(), indices_.get(), static_cast<size_t>(indexSize_) * sizeof(uint16_t));
        const uint16_t* oldBase = indices_.get();
        const size_t usedBytes = static_cast<size_t>(indexSize_) * sizeof(uint16_t);
        for (uint32_t i = 0; i < count_; ++i) {
            uint16_t*& p = pool_[i]->geometry.indices;
            // Index pointers into a drawer's own memory stay as they are.
            if (p != nullptr && InStorage(p, oldBase, usedBytes)) {
                p = grown.get() + (p - oldBase);
            }
        }
        indices_ = std::move(grown);
        indexCapacity_ = capacity;
    }
    uint16_t* p = indices_.get() + indexSize_;
    indexSize_ += n;
    return p;
}

void SkeletonBatch::CountPush() {
    // When every pooled command is reserved, the pool doubles in one new block.
    if (pushed_ == pool_.size()) AddCommands(pool_.size());
    ++pushed_;
}

// After CountPush: the pool holds a command for every push.
SkeletonBatch::Command* SkeletonBatch::TakeCommand() { return pool_[count_++]; }

void SkeletonBatch::NoteRun(const Command& c) {
    // runVertices_ mirrors what RunEnd will count for the run the newest command ends. It is -1
    // while unknown and restarts at an unmergeable neighbour. It also restarts at this command's
    // count when adding it would pass kMaxRunVertices.
    const int64_t n = std::max(c.geometry.vertexCount, 0);
    if (groupStart_ >= 0) {
        runVertices_ = -1;  // the group's sorting may still move it
    } else if (count_ < 2 || !Mergeable(*pool_[count_ - 2], c)) {
        runVertices_ = n;
    } else if (runVertices_ >= 0) {
        runVertices_ = runVertices_ + n > int64_t(kMaxRunVertices) ? n : runVertices_ + n;
    }
}

SkeletonBatch::Command* SkeletonBatch::PushCommand(void* owner, int32_t zBase, int32_t zOffset,
                                                   const TextureRecord* texture, uint64_t blend,
                                                   const Geometry& geometry, const kelo::RenderState& state,
                                                   uint32_t flags, const ClipRecord& clip) {
    // Reserve before taking: CountPush grows the pool, so TakeCommand's count_ index stays in
    // range.
    CountPush();
    Command* c = TakeCommand();
    c->owner = owner;
    c->texture = texture;
    c->geometry = geometry;
    // Positions already final need no matrix, so only the state word is copied.
    if (flags & kFinalPositions) {
        c->state.blendType = state.blendType;
    } else {
        c->state = state;
    }
    if (flags & kSingleTint) {
        c->state.blendType |= kStateSingleTint;
    }
    // kSameDepth reuses the previous command's zBase with no offset, so the new command sits at
    // its neighbour's depth.
    if ((flags & kSameDepth) && count_ >= 2) {
        zBase = pool_[count_ - 2]->zBase;
        zOffset = 0;
    }
    // blend packs the source factor in its low 32 bits and the destination factor in its high 32
    // bits.
    c->sourceFactor = static_cast<uint32_t>(blend & 0xFFFFFFFFu);
    c->destinationFactor = static_cast<uint32_t>(blend >> 32);
    c->zBase = zBase;
    // Added as unsigned so an overflowing sum wraps instead of being undefined.
    c->z = static_cast<int32_t>(static_cast<uint32_t>(zBase) + static_cast<uint32_t>(zOffset));
    c->flags = flags;
    c->clip = clip;

    // Inside a group the new command goes after the last one whose z is not greater (equal z keeps push order).
    if (groupStart_ >= 0) {
        const int64_t last = static_cast<int64_t>(count_) - 1;
        int64_t j = last - 1;
        // For example, group z values 1, 3, 5 and a new 3 walk back past 5 and stop at the old 3.
        // The new command is rotated in before 5, giving 1, 3, 3, 5.
        while (j >= groupStart_ && pool_[static_cast<size_t>(j)]->z > c->z) {
            --j;
        }
        const size_t to = static_cast<size_t>(j + 1);
        if (to < static_cast<size_t>(last)) {
            std::rotate(pool_.begin() + static_cast<ptrdiff_t>(to), pool_.begin() + last, pool_.begin() + last + 1);
        }
    }
    NoteRun(*c);
    // Any push ends a continuable tail. PushPieceSlowly sets it again when the new command
    // qualifies.
    tail_ = nullptr;
    return c;
}

bool SkeletonBatch::PushPieceSlowly(const TextureRecord* texture, uint64_t blend, uint32_t stateWord,
                                    const ClipRecord& clip, int32_t n, int32_t indexCount, Piece* piece) {
    if (n <= 0) return false;
    // Asked before reserving: a growth moves the storage, not the counts the tail is known by.
    const bool continues = Continues(texture, blend, stateWord, clip, n, indexCount);
    Vertex* vertices = AllocVertices(static_cast<uint32_t>(n));
    if (!vertices) return false;
    // If the index reservation fails, the vertices just reserved stay reserved until Flush resets
    // used_.
    uint16_t* indices = AllocIndices(indexCount);
    if (!indices) return false;
    if (continues) {
        CountPush();
        // The piece extends the tail command; CountPush still counts it, although no command is
        // taken.
        Continue(vertices, indices, n, indexCount, piece);
        return true;
    }
    kelo::RenderState state;
    state.blendType = stateWord;
    Geometry geometry;
    geometry.vertices = vertices;
    geometry.indices = indices;
    geometry.vertexCount = n;
    geometry.indexCount = indexCount;
    // Drawer-written vertices are final and coloured, and the piece shares the previous command's
    // depth.
    Command* c = PushCommand(nullptr, 0, 0, texture, blend, geometry, state,
                             kFinalPositions | kVertexColours | kSameDepth, clip);
    piece->vertices = vertices;
    piece->indices = indices;
    piece->base = 0;
    // Only a command outside a group, in a run of known size and made of whole triangles, becomes
    // the tail. The storage ends at that moment are recorded with it.
    if (groupStart_ < 0 && runVertices_ >= 0 && indexCount % 3 == 0) {
        tail_ = c;
        tailVertexEnd_ = used_;
        tailIndexEnd_ = indexSize_;
    }
    return true;
}

void SkeletonBatch::BeginGroup() {
    // Pushes from here on are sorted by z among the commands from this index. No tail survives
    // into the group, since sorting could move it.
    groupStart_ = static_cast<int32_t>(count_);
    tail_ = nullptr;
}

void SkeletonBatch::EndGroup() {
    if (count_ > 0) {
        Command* last = pool_[count_ - 1];
        // The last queued command holds the group's highest z when the group pushed any. Setting
        // its zBase to that z puts a following kSameDepth push at the top: zBase 10 with z 14
        // becomes zBase 14.
        last->zBase = last->z;
    }
    groupStart_ = -1;
}

size_t SkeletonBatch::RunEnd(size_t first) const {
    // The first command always forms a run, whatever its size.
    uint64_t vertices = static_cast<uint64_t>(std::max(pool_[first]->geometry.vertexCount, 0));
    size_t j = first + 1;
    for (; j < count_; ++j) {
        const Command& c = *pool_[j];
        if (!Mergeable(*pool_[j - 1], c)) {
            break;
        }
        // Indices are 16 bits: a run that would address past 65,536 vertices starts anew.
        const uint64_t more = static_cast<uint64_t>(std::max(c.geometry.vertexCount, 0));
        // Under that limit, mergeable commands of 40,000 and 30,000 vertices make two runs.
        if (vertices + more > kMaxRunVertices) {
            break;
        }
        vertices += more;
    }
    return j;
}

void SkeletonBatch::DrawRun(size_t first, size_t end) {
    IRenderingEngine* engine = IRenderingEngine::GetInstance();
    const Command& head = *pool_[first];
    if (engine == nullptr || head.texture == nullptr || head.texture->texture == nullptr) {
        return;  // nothing to sample from: the drawers draw nothing
    }
    size_t vertexTotal = 0;
    size_t indexTotal = 0;
    // A run whose commands lie one after another in the vertex storage, with their final positions and colours, is
    // drawn from there as it is: only its indices are staged (rebased).
    constexpr uint32_t kAsStored = kFinalPositions | kVertexColours;
    // Drawing in place needs the head inside the used vertex storage, and every drawable command
    // must follow the previous one there with final positions and colours. Any undrawable command
    // forces staging.
    bool inPlace = InStorage(head.geometry.vertices, vertices_.data(), used_ * sizeof(Vertex));
    runDrawable_.assign(end - first, 0);
    for (size_t i = first; i < end; ++i) {
        const Command& c = *pool_[i];
        if (Drawable(c)) {
            runDrawable_[i - first] = 1;
            inPlace = inPlace && (c.flags & kAsStored) == kAsStored &&
                      c.geometry.vertices == head.geometry.vertices + vertexTotal;
            vertexTotal += static_cast<size_t>(c.geometry.vertexCount);
            // Counts whole triangles only, matching what Drawable checked.
            indexTotal += c.geometry.indexCount == 6 ? 6 : static_cast<size_t>(c.geometry.indexCount / 3) * 3;
        } else {
            inPlace = false;
        }
    }
    if (indexTotal == 0) {
        return;
    }
    // The run must also end inside the used storage.
    inPlace = inPlace && head.geometry.vertices + vertexTotal <= vertices_.data() + used_;
    // A run of one such command (continued pieces, most often) is drawn with its own indices as well.
    const bool ownIndices = inPlace && end - first == 1;

    const size_t stagedVertexBytes = inPlace ? 0 : vertexTotal * sizeof(Vertex);
    const size_t bytes = ownIndices ? 0 : stagedVertexBytes + indexTotal * sizeof(uint16_t);
    if (stagingSize_ < bytes) {
        // Doubles from the old size without keeping the contents, since each run writes the
        // staging area afresh: 1024 bytes needing 3000 become 4096.
        size_t size = std::max<size_t>(stagingSize_, 1);
        while (size < bytes) {
            size *= 2;
        }
        staging_.reset(new uint8_t[size]);
        stagingSize_ = size;
    }
    const Vertex* stagedVertices =
        inPlace ? head.geometry.vertices : reinterpret_cast<const Vertex*>(staging_.get());
    uint16_t* stagedIndices =
        ownIndices ? head.geometry.indices : reinterpret_cast<uint16_t*>(staging_.get() + stagedVertexBytes);

    // v is null when drawing in place, so the loop then only rebases indices.
    Vertex* v = inPlace ? nullptr : reinterpret_cast<Vertex*>(staging_.get());
    uint16_t* ix = stagedIndices;
    uint32_t base = 0;
    for (size_t i = first; i < end && !ownIndices; ++i) {
        if (runDrawable_[i - first] == 0) {
            continue;
        }
        const Command& c = *pool_[i];
        const Vertex* src = c.geometry.vertices;
        const int32_t n = c.geometry.vertexCount;
        const bool keepColours = (c.flags & kVertexColours) != 0;
        const bool transform = (c.flags & kFinalPositions) == 0;
        if (v) std::memcpy(v, src, static_cast<size_t>(n) * sizeof(Vertex));
        // Commands without kVertexColours take the clip's colour and dark. Commands without
        // kFinalPositions are transformed by their state's column-major matrix, the same layout
        // Apply reads in the shape renderer.
        if (v && (!keepColours || transform)) {
            const float* m = c.state.matrix;
            for (int32_t k = 0; k < n; ++k) {
                if (!keepColours) {
                    std::memcpy(v[k].colour, c.clip.colour, 4);
                    std::memcpy(v[k].dark, c.clip.dark, 4);
                }
                if (transform) {
                    const float x = src[k].x;
                    const float y = src[k].y;
                    v[k].x = m[0] * x + m[3] * y + m[6];
                    v[k].y = m[1] * x + m[4] * y + m[7];
                }
            }
        }
        const int32_t indexCount = c.geometry.indexCount == 6 ? 6 : (c.geometry.indexCount / 3) * 3;
        const uint16_t* from = c.geometry.indices;
        if (indexCount == 6) {
            // Each command's indices shift by the vertices before it in the run: after a 4-vertex
            // command, indices 0 to 3 become 4 to 7.
            for (int32_t k = 0; k < 6; ++k) ix[k] = static_cast<uint16_t>(from[k] + base);
        } else {
            for (int32_t k = 0; k < indexCount; ++k) ix[k] = static_cast<uint16_t>(from[k] + base);
        }
        if (v) v += n;
        ix += indexCount;
        base += static_cast<uint32_t>(n);
    }

    const uint32_t state = head.state.blendType;
    glBlendFunc(head.sourceFactor, head.destinationFactor);
    // Held texels are uploaded before the bind, so the draw samples them.
    UploadHeldTexels();  // the texture may hold texels written since its last upload
    glBindTexture(GL_TEXTURE_2D, head.texture->texture->Name());
    // Wrap and filter are set on the bound texture for every run, from the head's state bits.
    const GLint wrap = (state & kStateRepeat) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    const GLint filter = (state & kStateNearest) ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    engine->SetRenderMode(state);

    const int32_t triangles = static_cast<int32_t>(indexTotal / 3);
    const int32_t vertexCount = static_cast<int32_t>(vertexTotal);
    const ClipRecord& clip = head.clip;
    // Only a positive width and height turn the scissor on. It is turned off right after the draw,
    // so later draws are unclipped.
    if (clip.width > 0.0f && clip.height > 0.0f) {
        // Clip rects are in the frame's pixels; the scissor box is in the window's, where the frame may be moved.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glEnable(GL_SCISSOR_TEST);
        glScissor(TruncateToInt(clip.x) + viewport[0], TruncateToInt(clip.y) + viewport[1], TruncateToInt(clip.width),
                  TruncateToInt(clip.height));
        engine->DrawIndexedTexturedTriangles(stagedVertices, stagedIndices, vertexCount, 0, triangles);
        glDisable(GL_SCISSOR_TEST);
    } else {
        engine->DrawIndexedTexturedTriangles(stagedVertices, stagedIndices, vertexCount, 0, triangles);
    }
}

void SkeletonBatch::Flush() {
    if (count_ > 0) {
        // Runs are drawn in queue order, which inside a group is z order.
        size_t i = 0;
        while (i < count_) {
            const size_t end = RunEnd(i);
            DrawRun(i, end);
            i = end;
        }
    }
    // Reservations that no command took are given back as well.
    count_ = 0;
    pushed_ = 0;
    runVertices_ = -1;
    tail_ = nullptr;
    used_ = 0;
    indexSize_ = 0;
    groupStart_ = -1;
}

}  // namespace spine
