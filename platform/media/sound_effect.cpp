// A short sound: its name is the key under which the audio engine keeps the decoded buffer.
#include <cstdlib>
#include <string>

#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_manager.h"
#include "platform/package/tiny_file_system.h"

namespace {

class Effect : public ISound {
public:
    ~Effect() override {
        // At shutdown the audio engine may be gone already; there is nothing left to forget then.
        if (SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine()) engine->unloadEffect(key_);
    }

    // Decodes from the packages, else from the bundle file of that name. A missing or undecodable file fails.
    bool Load(const char* name) override {
        key_ = name ? name : "";
        uint32_t size = 0;
        void* bytes = ReadPackagedFile(key_.c_str(), &size);
        const bool ok = SimpleAudioEngine::sharedEngine()->preloadEffect(key_, bytes, bytes ? size : 0);
        std::free(bytes);
        return ok;
    }

    uint32_t Play(bool loop, uint32_t flags, float gain) override {
        if (!(flags & 0x1)) return 0;
        return SimpleAudioEngine::sharedEngine()->playEffect(key_, 1.0f, 0.0f, gain, loop);
    }

    void Stop(uint32_t id) override {
        if (SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine()) engine->stopEffect(id);
    }

private:
    std::string key_;
};

}  // namespace

ISound* NewEffectSound() { return new Effect; }
