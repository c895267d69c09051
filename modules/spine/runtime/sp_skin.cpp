/*
 * Keeps a skin's attachments as a flat list of (slot index, name, attachment) entries that every
 * lookup scans linearly. The skin owns each stored attachment and disposes it when it is replaced
 * or when the skin is disposed. spSkin_create must run first, since the other functions use the
 * entry list it allocates.
 */
#include <string>
#include <vector>

#include "sp_internal.h"
#include "sp_skeleton_data.h"

using namespace spine::rt;

// Entries stay in insertion order, which is the order spSkin_getAttachmentName counts through.
struct spSkinEntries {
    struct Entry {
        int slotIndex;
        std::string name;
        spAttachment* attachment;
    };
    std::vector<Entry> entries;
};

extern "C" {

spSkin* spSkin_create(const char* name) {
    spSkin* skin = allocArray<spSkin>(1);
    skin->name = copyString(name ? name : "");
    skin->entries = new spSkinEntries();
    return skin;
}

void spSkin_dispose(spSkin* self) {
    if (!self) return;
    for (auto& e : self->entries->entries) spAttachment_dispose(e.attachment);
    delete self->entries;
    std::free(self->name);
    std::free(self->bones);
    std::free(self->ikConstraints);
    std::free(self->transformConstraints);
    std::free(self->pathConstraints);
    std::free(self->physicsConstraints);
    std::free(self);
}

// A matching slot and name replaces the attachment in place, disposing the old one unless it is
// the same pointer; otherwise a new entry is appended.
void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment) {
    if (!self || !name) return;
    for (auto& e : self->entries->entries) {
        if (e.slotIndex == slotIndex && e.name == name) {
            if (e.attachment != attachment) spAttachment_dispose(e.attachment);
            e.attachment = attachment;
            return;
        }
    }
    self->entries->entries.push_back({slotIndex, name, attachment});
}

spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name) {
    if (!self || emptyName(name)) return nullptr;
    for (const auto& e : self->entries->entries)
        if (e.slotIndex == slotIndex && e.name == name) return e.attachment;
    return nullptr;
}

// Returns the name of the i-th entry for slotIndex in insertion order (i 1 skips the first match),
// or nullptr when fewer than i+1 entries exist.
const char* spSkin_getAttachmentName(const spSkin* self, int slotIndex, int i) {
    if (!self) return nullptr;
    for (const auto& e : self->entries->entries) {
        if (e.slotIndex != slotIndex) continue;
        if (i-- == 0) return e.name.c_str();
    }
    return nullptr;
}

}  // extern "C"
