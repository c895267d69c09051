/*
 * Holds whatever counter was last installed by SetTextureReferences, null until then.
 */
#include "engine/texture_ref.h"

namespace kelo {

namespace {
ITextureReferences* g_references = nullptr;
}

void SetTextureReferences(ITextureReferences* references) { g_references = references; }
ITextureReferences* GetTextureReferences() { return g_references; }

}  // namespace kelo
