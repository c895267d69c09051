#pragma once
// Vertex and index arrays of one region or mesh attachment, in the textured batch's vertex format, prepared once
// at load so that drawing only copies them and fills positions and colours.
#include <cstdint>

#include "platform/render/skeleton_batch.h"

namespace spine {

class AttachmentVertices {
public:
    struct Triangles {
        SkeletonBatch::Vertex* vertices = nullptr;  // owned
        const uint16_t* indices = nullptr;          // not owned: the quad table or the mesh's own triangles
        int32_t vertexCount = 0;
        int32_t indexCount = 0;
    };

    // Every vertex starts at the origin, white with a white dark colour, at texture coordinates (0, 0).
    AttachmentVertices(uint32_t texture, int32_t vertexCount, const uint16_t* indices, int32_t indexCount);
    virtual ~AttachmentVertices();
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    uint32_t texture;  // texture-manager handle of the atlas page
    Triangles triangles;
};

// The two triangles of every region attachment.
extern const uint16_t kQuadIndices[6];

}  // namespace spine
