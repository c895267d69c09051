#pragma once
// The texture-pack and JSON operations of the sys library, carried out by the process-wide managers.
#include "engine/resource_services.h"

class ScriptResources : public kelo::IResourceServices {
public:
    int RemoveTexturePack(const char* fileName, bool erase) override;
    int BuildTexturePack(const char* path, const char* root) override;
    void AcquireJson(const char* name) override;

    // The one instance the engine start installs.
    static ScriptResources* Shared();
};
