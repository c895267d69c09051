#include "platform/media/buffer_manager.h"

#include "platform/media/sound_engine.h"

int CDBufferManager::bufferForFile(const std::string& key, const void* data, size_t size, bool create) {
    const auto found = loadedBuffers_.find(key);
    if (found != loadedBuffers_.end()) return found->second;
    if (!create || !soundEngine_) return -1;
    int id;
    if (!freedBuffers_.empty()) {
        id = freedBuffers_.back();
        freedBuffers_.pop_back();
    } else {
        id = nextBufferId_++;
    }
    if (!soundEngine_->loadBuffer(id, key.c_str(), data, size)) {
        freedBuffers_.push_back(id);
        return -1;
    }
    loadedBuffers_[key] = id;
    return id;
}

void CDBufferManager::releaseBufferForFile(const std::string& key) {
    const auto found = loadedBuffers_.find(key);
    if (found == loadedBuffers_.end()) return;
    if (soundEngine_) soundEngine_->unloadBuffer(found->second);
    freedBuffers_.push_back(found->second);
    loadedBuffers_.erase(found);
}
