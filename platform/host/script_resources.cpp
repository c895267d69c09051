#include "platform/host/script_resources.h"

#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"

int ScriptResources::RemoveTexturePack(const char* fileName, bool erase) {
    TextureMgr* textures = TextureMgr::GetInstance();
    return textures && textures->RemovePack(fileName, erase) ? 1 : 0;
}

int ScriptResources::BuildTexturePack(const char* path, const char* root) {
    TextureMgr* textures = TextureMgr::GetInstance();
    return textures ? textures->BuildPack(path, root) : 0;
}

void ScriptResources::AcquireJson(const char* name) {
    // The handle is not kept: the entry stays for the life of the manager and loads on first use or in bulk.
    if (JsonMgr* documents = JsonMgr::GetInstance()) documents->Acquire(name, 0);
}

ScriptResources* ScriptResources::Shared() {
    static ScriptResources resources;
    return &resources;
}
