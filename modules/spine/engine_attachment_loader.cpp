#include "modules/spine/engine_attachment_loader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "modules/spine/attachment_vertices.h"

namespace {

uint32_t PageTexture(const spAtlasRegion* region) {
    if (!region || !region->page) return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region->page->rendererObject));
}

spAttachment* CreateAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type, const char* name,
                               const char* path, spSequence* sequence) {
    auto* loader = reinterpret_cast<EngineAttachmentLoader*>(self);
    spAttachment* a = spAttachmentLoader_createAttachment(loader->inner, skin, type, name, path, sequence);
    // A missing image only leaves its attachment out; a sequence longer than the whole atlas is a broken file.
    const char* error = loader->inner->error1;
    if (!a && error && std::strncmp(error, "Sequence", 8) == 0)
        _spAttachmentLoader_setError(self, error, loader->inner->error2);
    return a;
}

void ConfigureAttachment(spAttachmentLoader* self, spAttachment* attachment) {
    attachment->attachmentLoader = self;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
        auto* av = new spine::AttachmentVertices(PageTexture(region->region), 4, spine::kQuadIndices, 6);
        for (int i = 0; i < 4; ++i) {
            av->triangles.vertices[i].u = region->uvs[2 * i];
            av->triangles.vertices[i].v = region->uvs[2 * i + 1];
        }
        region->rendererObject = av;
    } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
        auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        const int n = mesh->super.worldVerticesLength / 2;
        auto* av = new spine::AttachmentVertices(PageTexture(mesh->region), n, mesh->triangles, mesh->trianglesCount);
        for (int i = 0; mesh->uvs && i < n; ++i) {
            av->triangles.vertices[i].u = mesh->uvs[2 * i];
            av->triangles.vertices[i].v = mesh->uvs[2 * i + 1];
        }
        mesh->rendererObject = av;
    }
}

// Only objects this loader configured hold AttachmentVertices; an attachment that never got that far still holds
// its atlas region, which is not ours to free.
void DisposeAttachment(spAttachmentLoader*, spAttachment* attachment) {
    void** slot = nullptr;
    spAtlasRegion* region = nullptr;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        auto* r = reinterpret_cast<spRegionAttachment*>(attachment);
        slot = &r->rendererObject;
        region = r->region;
    } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
        auto* m = reinterpret_cast<spMeshAttachment*>(attachment);
        slot = &m->rendererObject;
        region = m->region;
    }
    if (!slot || !*slot || *slot == region) return;
    delete static_cast<spine::AttachmentVertices*>(*slot);
    *slot = nullptr;
}

void Dispose(spAttachmentLoader* self) {
    auto* loader = reinterpret_cast<EngineAttachmentLoader*>(self);
    spAttachmentLoader_dispose(loader->inner);
    _spAttachmentLoader_deinit(self);
    std::free(loader);
}

}  // namespace

EngineAttachmentLoader* EngineAttachmentLoader_create(spAtlas* atlas) {
    auto* loader = static_cast<EngineAttachmentLoader*>(std::calloc(1, sizeof(EngineAttachmentLoader)));
    if (!loader) return nullptr;
    _spAttachmentLoader_init(&loader->super, Dispose, CreateAttachment, ConfigureAttachment, DisposeAttachment);
    loader->inner = &spAtlasAttachmentLoader_create(atlas)->super;
    return loader;
}
