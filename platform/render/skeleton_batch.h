#pragma once
// The one queue of textured two-colour triangles. Drawers reserve vertices and indices here, fill them and push
// a command; Flush merges consecutive commands of equal texture, blend, state word and scissor into one indexed
// draw of the rendering engine. Between BeginGroup and EndGroup the queue stays sorted by z. Pieces (PushPiece)
// that Flush would draw in the same run as the piece before them continue its command instead of taking their own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render_state.h"
#include "engine/texture_record.h"

namespace spine {

class SkeletonBatch {
public:
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        uint8_t colour[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // R, G, B, A
        uint8_t dark[4] = {0xFF, 0xFF, 0xFF, 0xFF};    // R, G, B, A
        float u = 0.0f;
        float v = 0.0f;
    };

    struct Geometry {
        Vertex* vertices = nullptr;
        uint16_t* indices = nullptr;  // relative to the command's first vertex
        int32_t vertexCount = 0;
        int32_t indexCount = 0;
    };

    // Scissor rect (width or height <= 0: none) and the colour pair used when vertex colours are not given.
    struct ClipRecord {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        uint8_t colour[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        uint8_t dark[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    };

    struct Command {
        void* owner = nullptr;
        const TextureRecord* texture = nullptr;
        Geometry geometry;
        kelo::RenderState state;  // state.blendType is the command's state word
        uint32_t sourceFactor = 0;
        uint32_t destinationFactor = 0;
        uint32_t flags = 0;
        ClipRecord clip;
        int32_t zBase = 0;
        int32_t z = 0;
    };

    // Command flags.
    static constexpr uint32_t kFinalPositions = 0x1;  // no transform; only the state word is taken
    static constexpr uint32_t kVertexColours = 0x2;   // keep the vertices' colours
    static constexpr uint32_t kSameDepth = 0x4;       // z of the command last in the list
    static constexpr uint32_t kSingleTint = 0x8;      // state word gets 0x800

    // State-word bits the batch reads itself.
    static constexpr uint32_t kStateNearest = 0x40;
    static constexpr uint32_t kStateRepeat = 0x1000;
    static constexpr uint32_t kStateSingleTint = 0x800;

    // Largest vertex count of one merged draw: its indices are 16 bits wide.
    static constexpr uint32_t kMaxRunVertices = 65536;

    static constexpr uint32_t kInitialCommands = 2048;
    static constexpr uint32_t kInitialVertices = 4096;
    static constexpr int32_t kInitialIndices = 8192;
    static constexpr size_t kInitialStaging = 16384;
    // Bound of the vertex storage: a larger reservation fails with null.
    static constexpr uint32_t kMaxVertices = 1u << 24;

    static SkeletonBatch* Instance() {
        static SkeletonBatch batch;  // made at the first drawer's use: its pool takes render-state ids then
        made_ = &batch;
        return &batch;
    }
    // The batch once Instance has made it, else null: for a drawer's way that makes no call.
    static SkeletonBatch* IfMade() { return made_; }

    SkeletonBatch();
    ~SkeletonBatch();
    SkeletonBatch(const SkeletonBatch&) = delete;
    SkeletonBatch& operator=(const SkeletonBatch&) = delete;

    // n vertices reserved at the end of the used part; queued commands follow the storage when it moves.
    // Null when the storage would pass kMaxVertices. Inline while the storage has room: every quad of a frame asks.
    Vertex* AllocVertices(uint32_t n) {
        if (n > vertices_.size() - used_) return GrowVertices(n);
        Vertex* p = vertices_.data() + used_;
        used_ += n;
        return p;
    }
    // Gives back the last n reserved vertices.
    void FreeVertices(uint32_t n);
    // n indices reserved at the end of the index storage; null for a negative n.
    uint16_t* AllocIndices(int32_t n) {
        if (n < 0 || n > indexCapacity_ - indexSize_) return GrowIndices(n);
        uint16_t* p = indices_.get() + indexSize_;
        indexSize_ += n;
        return p;
    }

    // blend: source factor in the low 32 bits, destination factor in the high 32 bits.
    Command* PushCommand(void* owner, int32_t zBase, int32_t zOffset, const TextureRecord* texture, uint64_t blend,
                         const Geometry& geometry, const kelo::RenderState& state, uint32_t flags,
                         const ClipRecord& clip);

    // Where a piece's drawer writes: its n vertices (final positions and colours) and its indices, each index
    // relative to the piece's first vertex plus base.
    struct Piece {
        Vertex* vertices = nullptr;
        uint16_t* indices = nullptr;
        uint32_t base = 0;
    };

    // Reserves and queues a piece of n vertices and indexCount indices, as PushCommand would queue it with no owner,
    // z base and offset 0 and flags kFinalPositions | kVertexColours | kSameDepth. Outside a group, a piece that
    // follows the last piece in storage and would be drawn in its run continues that piece's command. False, with
    // nothing queued, when the storage cannot take it.
    // Inline while the piece continues the last one and the storage and pool have room: every quad of a frame asks.
    bool PushPiece(const TextureRecord* texture, uint64_t blend, uint32_t stateWord, const ClipRecord& clip, int32_t n,
                   int32_t indexCount, Piece* piece) {
        if (n > 0 && Continues(texture, blend, stateWord, clip, n, indexCount) && pushed_ < pool_.size() &&
            static_cast<uint32_t>(n) <= vertices_.size() - used_ && indexCount <= indexCapacity_ - indexSize_) {
            ++pushed_;
            Vertex* vertices = vertices_.data() + used_;
            uint16_t* indices = indices_.get() + indexSize_;
            used_ += static_cast<uint32_t>(n);
            indexSize_ += indexCount;
            Continue(vertices, indices, n, indexCount, piece);
            return true;
        }
        return PushPieceSlowly(texture, blend, stateWord, clip, n, indexCount, piece);
    }

    // A piece of four vertices and six indices that no scissor cuts, queued as PushPiece queues it with an all-zero
    // clip rect.
    bool PushQuad(const TextureRecord* texture, uint64_t blend, uint32_t stateWord, Piece* piece) {
        return ContinueQuad(texture, blend, stateWord, piece) ||
               PushPieceSlowly(texture, blend, stateWord, ClipRecord(), 4, 6, piece);
    }
    // PushQuad when the quad continues the last piece, with nothing else to do (no call): an image's quad, every
    // sprite of a frame. False, with nothing queued, otherwise.
    [[gnu::always_inline]] bool ContinueQuad(const TextureRecord* texture, uint64_t blend, uint32_t stateWord,
                                             Piece* piece) {
        const Command* t = tail_;
        if (t != nullptr && used_ == tailVertexEnd_ && indexSize_ == tailIndexEnd_ &&
            runVertices_ + 4 <= int64_t(kMaxRunVertices) && t->texture == texture && t->state.blendType == stateWord &&
            t->sourceFactor == static_cast<uint32_t>(blend) &&
            t->destinationFactor == static_cast<uint32_t>(blend >> 32) && ZeroBits(t->clip) && pushed_ < pool_.size() &&
            4 <= vertices_.size() - used_ && 6 <= indexCapacity_ - indexSize_) {
            ++pushed_;
            Vertex* vertices = vertices_.data() + used_;
            uint16_t* indices = indices_.get() + indexSize_;
            used_ += 4;
            indexSize_ += 6;
            Continue(vertices, indices, 4, 6, piece);
            return true;
        }
        return false;
    }

    void BeginGroup();
    void EndGroup();
    // Draws every queued command through the rendering engine and empties the batch (closing an open group).
    void Flush();

    // Observers.
    uint32_t CommandCount() const { return count_; }
    // Pushes since the last flush: commands and pieces, continued or not.
    uint32_t PushCount() const { return pushed_; }
    const Command* CommandAt(uint32_t i) const { return i < count_ ? pool_[i] : nullptr; }
    size_t PoolSize() const { return pool_.size(); }
    uint32_t UsedVertices() const { return used_; }
    size_t VertexCapacity() const { return vertices_.size(); }
    int32_t UsedIndices() const { return indexSize_; }
    int32_t IndexCapacity() const { return indexCapacity_; }
    int32_t GroupStart() const { return groupStart_; }

private:
    Vertex* GrowVertices(uint32_t n);
    uint16_t* GrowIndices(int32_t n);
    void CountPush();
    Command* TakeCommand();
    void NoteRun(const Command& c);
    bool PushPieceSlowly(const TextureRecord* texture, uint64_t blend, uint32_t stateWord, const ClipRecord& clip,
                         int32_t n, int32_t indexCount, Piece* piece);
    // Whether a piece reserved next would continue the tail: it follows it in both storages, Flush would merge the
    // two (the scissor compared as Flush compares it), its run stays within 16-bit indices, whole triangles.
    bool Continues(const TextureRecord* texture, uint64_t blend, uint32_t stateWord, const ClipRecord& clip, int32_t n,
                   int32_t indexCount) const {
        const Command* t = tail_;
        return t != nullptr && used_ == tailVertexEnd_ && indexSize_ == tailIndexEnd_ &&
               runVertices_ + n <= int64_t(kMaxRunVertices) && indexCount % 3 == 0 && t->texture == texture &&
               t->state.blendType == stateWord && t->sourceFactor == static_cast<uint32_t>(blend) &&
               t->destinationFactor == static_cast<uint32_t>(blend >> 32) && t->clip.x == clip.x &&
               t->clip.y == clip.y && t->clip.width == clip.width && t->clip.height == clip.height;
    }
    // Whether a clip rect's four floats are all +0 (no scissor, and equal to the rect of an unclipped piece as Flush
    // compares them); a -0 answers false, which only sends a piece the longer way.
    static bool ZeroBits(const ClipRecord& clip) {
        uint64_t words[2];
        std::memcpy(words, &clip, sizeof words);
        return (words[0] | words[1]) == 0;
    }
    // The tail takes the piece just reserved (its push counted).
    void Continue(Vertex* vertices, uint16_t* indices, int32_t n, int32_t indexCount, Piece* piece) {
        Geometry& g = tail_->geometry;
        piece->vertices = vertices;
        piece->indices = indices;
        piece->base = static_cast<uint32_t>(g.vertexCount);
        g.vertexCount += n;
        g.indexCount += indexCount;
        runVertices_ += n;
        tailVertexEnd_ = used_;
        tailIndexEnd_ = indexSize_;
    }
    void AddCommands(size_t n);
    size_t RunEnd(size_t first) const;
    void DrawRun(size_t first, size_t end);

    static inline SkeletonBatch* made_ = nullptr;  // the instance, once made, while it lives

    std::vector<std::unique_ptr<Command[]>> blocks_;  // the commands' storage
    std::vector<Command*> pool_;                      // the commands, queued ones first in draw order
    uint32_t count_ = 0;
    // The pool grows with the pushes, continued pieces included, as it did when each push took a command: every
    // growth takes fresh render-state ids.
    uint32_t pushed_ = 0;
    // Vertices of the run (as Flush will cut runs) that ends with the last command; -1 when not known (inside or
    // after a group, until a command starts a run of its own).
    int64_t runVertices_ = -1;
    Command* tail_ = nullptr;     // the last command when a piece made it outside a group and its run is known
    uint32_t tailVertexEnd_ = 0;  // the used vertices and indices just after the tail's
    int32_t tailIndexEnd_ = 0;
    std::vector<Vertex> vertices_;
    uint32_t used_ = 0;
    std::unique_ptr<uint16_t[]> indices_;
    int32_t indexSize_ = 0;
    int32_t indexCapacity_ = 0;
    std::unique_ptr<uint8_t[]> staging_;
    size_t stagingSize_ = 0;
    int32_t groupStart_ = -1;
    std::vector<uint8_t> runDrawable_;  // scratch of DrawRun
};

static_assert(sizeof(SkeletonBatch::Vertex) == 28, "Vertex is 28 bytes");
static_assert(offsetof(SkeletonBatch::Vertex, z) == 8, "Vertex layout");
static_assert(offsetof(SkeletonBatch::Vertex, colour) == 12, "Vertex layout");
static_assert(offsetof(SkeletonBatch::Vertex, dark) == 16, "Vertex layout");
static_assert(offsetof(SkeletonBatch::Vertex, u) == 20, "Vertex layout");
static_assert(offsetof(SkeletonBatch::Vertex, v) == 24, "Vertex layout");
static_assert(sizeof(SkeletonBatch::ClipRecord) == 24, "clip record is 24 bytes");

}  // namespace spine
