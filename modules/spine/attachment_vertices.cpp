#include "modules/spine/attachment_vertices.h"

namespace spine {

const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(uint32_t textureHandle, int32_t vertexCount, const uint16_t* indices,
                                       int32_t indexCount)
    : texture(textureHandle) {
    const int32_t n = vertexCount > 0 ? vertexCount : 0;
    triangles.vertices = new SkeletonBatch::Vertex[n > 0 ? n : 1];
    triangles.vertexCount = n;
    triangles.indices = indices;
    triangles.indexCount = indexCount > 0 ? indexCount : 0;
}

AttachmentVertices::~AttachmentVertices() { delete[] triangles.vertices; }

}  // namespace spine
