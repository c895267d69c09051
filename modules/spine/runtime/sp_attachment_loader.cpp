#include "sp_attachment.h"

#include <string>

#include "sp_internal.h"

using namespace spine::rt;

namespace {

void atlasLoaderDispose(spAttachmentLoader* self) {
    _spAttachmentLoader_deinit(self);
    std::free(self);
}

spAttachment* atlasLoaderCreate(spAttachmentLoader* self, spSkin*, spAttachmentType type, const char* name,
                                const char* path, spSequence* sequence) {
    auto* loader = reinterpret_cast<spAtlasAttachmentLoader*>(self);
    bool needsRegion = type == SP_ATTACHMENT_REGION || type == SP_ATTACHMENT_MESH || type == SP_ATTACHMENT_LINKED_MESH;
    spAtlasRegion* region = nullptr;
    if (needsRegion && sequence) {
        // Every frame is a region of its own: the path followed by the frame number. The attachment starts on
        // its setup frame.
        int regions = 0;
        for (const spAtlasRegion* r = loader->atlas ? loader->atlas->regions : nullptr; r; r = r->next) ++regions;
        if (sequence->regionsCount > regions) {
            _spAttachmentLoader_setError(self, "Sequence has more frames than the atlas has regions: ", name);
            return nullptr;
        }
        for (int i = 0; i < sequence->regionsCount; ++i) {
            char wanted[512];
            spSequence_getPath(sequence, path, i, wanted, sizeof wanted);
            sequence->regions[i] = spAtlas_findRegion(loader->atlas, wanted);
            if (!sequence->regions[i]) {
                _spAttachmentLoader_setError(self, "Region not found: ", wanted);
                return nullptr;
            }
        }
        region = sequence->regions[sequence->setupIndex];
    } else if (needsRegion) {
        region = spAtlas_findRegion(loader->atlas, path);
        if (!region) {
            _spAttachmentLoader_setError(self, "Region not found: ", path ? path : "");
            return nullptr;
        }
    }
    spAttachment* a = spAttachment_create(type, name);
    if (!a) return nullptr;
    if (type == SP_ATTACHMENT_REGION)
        spRegionAttachment_setRegion(reinterpret_cast<spRegionAttachment*>(a), region);
    else if (needsRegion)
        spMeshAttachment_setRegion(reinterpret_cast<spMeshAttachment*>(a), region);
    return a;
}

}  // namespace

extern "C" {

void _spAttachmentLoader_init(spAttachmentLoader* self, spAttachmentLoaderDispose dispose,
                              spAttachmentLoaderCreate createAttachment,
                              spAttachmentLoaderConfigure configureAttachment,
                              spAttachmentLoaderDisposeAttachment disposeAttachment) {
    self->error1 = nullptr;
    self->error2 = nullptr;
    self->dispose = dispose;
    self->createAttachment = createAttachment;
    self->configureAttachment = configureAttachment;
    self->disposeAttachment = disposeAttachment;
}

void _spAttachmentLoader_deinit(spAttachmentLoader* self) {
    if (!self) return;
    std::free(self->error1);
    std::free(self->error2);
    self->error1 = self->error2 = nullptr;
}

void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2) {
    std::free(self->error1);
    std::free(self->error2);
    self->error1 = copyString(error1 ? error1 : "");
    self->error2 = copyString(error2 ? error2 : "");
}

void spAttachmentLoader_dispose(spAttachmentLoader* self) {
    if (!self) return;
    if (self->dispose) self->dispose(self);
}

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path, spSequence* sequence) {
    if (!self || !self->createAttachment) return nullptr;
    return self->createAttachment(self, skin, type, name, path, sequence);
}

void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment) {
    if (!self || !attachment) return;
    attachment->attachmentLoader = self;
    if (self->configureAttachment) self->configureAttachment(self, attachment);
}

void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment) {
    if (self && attachment && self->disposeAttachment) self->disposeAttachment(self, attachment);
}

spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas) {
    auto* loader = allocArray<spAtlasAttachmentLoader>(1);
    _spAttachmentLoader_init(&loader->super, atlasLoaderDispose, atlasLoaderCreate, nullptr, nullptr);
    loader->atlas = atlas;
    return loader;
}

}  // extern "C"
