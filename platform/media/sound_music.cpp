// Background music: playing goes through the platform context, which remembers the path and asks the audio engine's
// one music player. Only the music that asked to play last can stop it.
#include <string>

#include "engine/context.h"
#include "platform/media/sound_manager.h"

namespace {

ISound* g_currentMusic = nullptr;

class Music : public ISound {
public:
    ~Music() override {
        if (g_currentMusic == this) StopCurrent();
    }

    bool Load(const char* name) override {
        name_ = name ? name : "";
        return true;
    }

    // Music volume is global (the context's music volume): the gain is not used.
    uint32_t Play(bool loop, uint32_t flags, float /*gain*/) override {
        if (kelo::IContext* context = kelo::GetContext()) context->PlayMusic(name_.c_str(), loop, flags);
        g_currentMusic = this;
        return 1;
    }

    void Stop(uint32_t /*id*/) override {
        if (g_currentMusic == this) StopCurrent();
    }

private:
    static void StopCurrent() {
        if (kelo::IContext* context = kelo::GetContext()) context->StopMusic();
        g_currentMusic = nullptr;
    }

    std::string name_;
};

}  // namespace

ISound* NewMusicSound() { return new Music; }
ISound* CurrentMusic() { return g_currentMusic; }
