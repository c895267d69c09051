#include "engine/engine_alloc.h"
#include "engine/texture_ref.h"
#include "engine/tree_shape.h"

namespace kelo {

namespace {

ElementImage* ImageElement(ElementHolder& holder) {
    Element* e = holder.element;
    if (!e || e->tag != kTagImage || e->length < sizeof(ElementImage)) return nullptr;
    return static_cast<ElementImage*>(e);
}

void ReleaseTexture(uint64_t handle) {
    if (handle == 0) return;
    if (ITextureReferences* references = GetTextureReferences()) references->Release(handle);
}

}  // namespace

TreeItemShapeImage::TreeItemShapeImage(TreeItem* parent_item, TreeItemMovieClip* owner_clip,
                                       const ElementHolder* source)
    : TreeItemShape(parent_item, owner_clip, source) {}

TreeItemShapeImage::~TreeItemShapeImage() {
    while (!buffers.empty()) {
        EngineFree(buffers.front());
        buffers.erase(buffers.begin());
    }
    // A handle still held (an item deleted without leaving) is this item's own reference.
    if (ElementImage* e = ImageElement(working)) ReleaseTexture(e->texture);
}

void TreeItemShapeImage::Event(uint32_t type, uint32_t flags, double time) {
    if (type == kEventLeave) {
        if (ElementImage* e = ImageElement(working)) {
            const uint64_t handle = e->texture;
            if (handle != 0) {
                ReleaseTexture(handle);
                e->texture = 0;
                // Restoring the working copy must not bring back a handle whose reference is given back.
                ElementImage* o = ImageElement(original);
                if (o && o->texture == handle) o->texture = 0;
            }
        }
    }
    TreeItemShape::Event(type, flags, time);
}

TreeItemShape* TreeItemShapeImage::Clone() {
    TreeItemShapeImage* clone = new TreeItemShapeImage(parent, owner, &working);
    if (ElementImage* e = ImageElement(clone->working)) {
        const uint64_t handle = e->texture;
        if (handle != 0) {
            if (ITextureReferences* references = GetTextureReferences()) references->Acquire(handle);
        }
    }
    return clone;
}

}  // namespace kelo
