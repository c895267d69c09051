#pragma once
// Effect keys to buffer ids of the sound engine. A known key is never reloaded; ids of released keys are reused,
// the most recently freed first.
#include <map>
#include <string>
#include <vector>

class CDSoundEngine;

class CDBufferManager {
public:
    explicit CDBufferManager(CDSoundEngine* engine) : soundEngine_(engine) {}

    // The key's buffer id; an unknown key is loaded (bytes when given, else the file the key names) when `create`
    // is set. -1 for an unknown key without `create`, and for one that cannot be loaded (nothing is remembered).
    int bufferForFile(const std::string& key, const void* data, size_t size, bool create);
    // Unloads a known key's buffer and frees its id.
    void releaseBufferForFile(const std::string& key);

    size_t loadedCount() const { return loadedBuffers_.size(); }

private:
    CDSoundEngine* soundEngine_;
    std::map<std::string, int> loadedBuffers_;
    std::vector<int> freedBuffers_;
    int nextBufferId_ = 0;
};
