/*
 * Connects texture packs to the resource controller: loading reads the pack under the entry's
 * name, unloading empties its records, and freeing deletes the object.
 */
#include "platform/media/texture_pack_manager.h"

TexturePackMgr::TexturePackMgr(uint32_t bucket_count) : CResourceController(bucket_count) {}

TexturePackMgr::~TexturePackMgr() { DestroyController(); }

TexturePackMgr::HandleType TexturePackMgr::AcquireInto(HandleType& held, const char* name) {
    HandleType previous = held;
    held = Acquire(name, 0);
    Release(previous);
    return held;
}

bool TexturePackMgr::LoadResource(Entry& entry) {
    // The pack object survives unloads and only FreeResource deletes it, so a reload refills the
    // same object.
    if (!entry.resource) entry.resource = new TexturePack();
    return TexturePack::AddPack(entry.resource, entry.name.c_str(), "");
}

void TexturePackMgr::UnloadResource(Entry& entry) {
    if (entry.resource) entry.resource->records.clear();
}

void TexturePackMgr::FreeResource(Entry& entry) {
    delete entry.resource;
    entry.resource = nullptr;
}
