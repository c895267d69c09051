#pragma once
// Texture packs held by name (the tile map's tile sets). An entry's pack is read from its description on
// dereference and counts as loaded while it has records. Main thread only.

#include <cstdint>

#include "engine/resource_controller.h"
#include "engine/singleton.h"
#include "platform/render/texture_pack.h"

struct tagTexturePack;

class TexturePackMgr : public zelk::CResourceController<TexturePackMgr, TexturePack, uint32_t, tagTexturePack>,
                       public zelk::CSingleton<TexturePackMgr> {
public:
    explicit TexturePackMgr(uint32_t bucket_count = zelk::kDefaultBucketCount);
    virtual ~TexturePackMgr();

    // Makes `held` refer to the pack of this name and gives back the reference it held before (acquiring first,
    // so re-acquiring the same name keeps the pack loaded). Returns the new handle (0 when no slot is free).
    HandleType AcquireInto(HandleType& held, const char* name);

    // Controller hooks: the pack is read with the entry's name as its path and an empty root; unloading empties its
    // record list, so the next dereference reads it again.
    bool LoadResource(Entry& entry);
    void UnloadResource(Entry& entry);
    bool IsResourceLoaded(const Entry& entry) const { return entry.resource && !entry.resource->records.empty(); }
    void FreeResource(Entry& entry);
};
