#pragma once
// The attachment loader of skeleton data read by the engine: the atlas loader finds the regions, and every region
// and mesh attachment gets its prepared vertices (AttachmentVertices) in place of the atlas region in its
// rendererObject.
#include "modules/spine/runtime/spine_runtime.h"

struct EngineAttachmentLoader {
    spAttachmentLoader super;
    spAttachmentLoader* inner;  // the atlas loader: region lookups, and "Region not found" errors stay on it
};

EngineAttachmentLoader* EngineAttachmentLoader_create(spAtlas* atlas);
