#pragma once
// The resource managers that scripts reach directly rather than through the platform context: texture packs and
// JSON documents. The managers belong to the platform, which installs these operations when the engine starts.
// Main thread only.
namespace kelo {

class IResourceServices {
public:
    virtual ~IResourceServices() {}
    // Unloads the atlas of the texture pack whose description file is named fileName (the entries stay and reload
    // on use); erase also forgets the pack. 1 when a pack matched, else 0.
    virtual int RemoveTexturePack(const char* fileName, bool erase) = 0;
    // Adds the pack description at path, its frames named root + frame file name. 1 on success, else 0.
    virtual int BuildTexturePack(const char* path, const char* root) = 0;
    // Acquires the JSON document of the name (loaded on first use or by bulk loading); the reference is kept for
    // good.
    virtual void AcquireJson(const char* name) = 0;
};

// Null (the default) makes the script operations do nothing and answer 0.
void SetResourceServices(IResourceServices* services);
IResourceServices* GetResourceServices();

}  // namespace kelo
