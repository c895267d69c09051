/*
 * Keeps the single SimpleAudioEngine instance behind g_lock. It is created lazily by
 * sharedEngine() or by a worker started in initAsynchronously(), and torn down by end(). g_state
 * (0 none, 1 initialising, 2 ready) and g_initialisedPending are atomics so they can be read from
 * any thread. The worker only raises the pending flag, and postPendingInitialised() posts the
 * notification on the calling thread. The instance methods forward to the CDAudioManager, its
 * sound engine and the CDBufferManager.
 */
#include "platform/media/simple_audio_engine.h"

#include "platform/media/audio_notifications.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/media/asynch_initialiser.h"

namespace {

// Guards g_engine, g_mode and g_setup against the worker thread.
std::mutex g_lock;
SimpleAudioEngine* g_engine = nullptr;
int g_mode = kDefaultAudioManagerMode;
AudioDeviceSetup g_setup;
std::atomic<int> g_state{0};
std::atomic<bool> g_initialisedPending{false};
// Started and joined on the main thread only, so it needs no lock of its own.
std::unique_ptr<CDAsynchInitialiser> g_initialiser;

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
    SimpleAudioEngine* engine;
    bool created = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_engine) {
            // Created here when no worker has finished yet; a worker that gets the lock later sees
            // g_engine set and does nothing.
            g_engine = new SimpleAudioEngine(g_mode, g_setup);
            g_state = 2;
            created = true;
        }
        engine = g_engine;
    }
    // Outside the lock: an observer may use the engine.
    if (created) PostAudioNotification(kCDN_AudioManagerInitialised);
    // Also delivers a notification the worker left pending.
    postPendingInitialised();
    return engine;
}

void SimpleAudioEngine::initAsynchronously(int mode) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Starts only from state 0; a call while initialising or ready is ignored.
        if (g_state != 0) return;
        g_mode = mode;
        g_state = 1;
    }
    // A finished worker of an earlier life of the engine.
    g_initialiser.reset();
    // The worker takes g_lock, so it cannot race sharedEngine(): whichever gets the lock first
    // creates the engine with the mode stored above.
    g_initialiser.reset(new CDAsynchInitialiser([] {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_engine) return;
        g_engine = new SimpleAudioEngine(g_mode, g_setup);
        g_state = 2;
        // Observers run on the main thread.
        g_initialisedPending = true;
    }));
}

int SimpleAudioEngine::sharedManagerState() { return g_state; }

void SimpleAudioEngine::postPendingInitialised() {
    // exchange clears the flag as it reads it, so the notification is posted once however often
    // this is called.
    if (g_initialisedPending.exchange(false)) PostAudioNotification(kCDN_AudioManagerInitialised);
}

SimpleAudioEngine* SimpleAudioEngine::existingEngine() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_engine;
}

void SimpleAudioEngine::end() {
    // The worker takes the lock: joined before it is held here.
    g_initialiser.reset();
    std::lock_guard<std::mutex> lock(g_lock);
    // State returns to 0, so initAsynchronously() may start again, and a notification not yet
    // posted is dropped.
    delete g_engine;
    g_engine = nullptr;
    g_state = 0;
    g_initialisedPending = false;
}

// These are read only when an instance is created.
void SimpleAudioEngine::configure(int mode, const AudioDeviceSetup& setup) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_mode = mode;
    g_setup = setup;
}

// buffers_ is built from manager_'s sound engine, which relies on manager_ being declared, and so
// constructed, first.
SimpleAudioEngine::SimpleAudioEngine(int mode, const AudioDeviceSetup& setup)
    : manager_(new CDAudioManager(mode, setup)), buffers_(new CDBufferManager(manager_->soundEngine())) {}

SimpleAudioEngine::~SimpleAudioEngine() {
    // The buffer manager goes before the manager whose sound engine it uses.
    buffers_.reset();
    manager_.reset();
}

bool SimpleAudioEngine::preloadEffect(const std::string& key, const void* data, size_t size) {
    // bufferForFile gives a negative id on failure.
    return buffers_->bufferForFile(key, data, size, true) >= 0;
}

uint32_t SimpleAudioEngine::playEffect(const std::string& key, float pitch, float pan, float gain, bool loop) {
    const int id = buffers_->bufferForFile(key, nullptr, 0, false);
    // A negative id means the key has no buffer, so nothing is played.
    if (id < 0) return kSoundNotPlayed;
    // Plays in source group 0.
    return soundEngine()->playSound(id, 0, pitch, pan, gain, loop);
}

void SimpleAudioEngine::stopEffect(uint32_t soundId) { soundEngine()->stopSound(soundId); }

std::unique_ptr<CDSoundSource> SimpleAudioEngine::soundSourceForFile(const std::string& key) {
    const int id = buffers_->bufferForFile(key, nullptr, 0, true);
    return id < 0 ? nullptr : soundEngine()->soundSourceForSound(id, 0);
}
void SimpleAudioEngine::unloadEffect(const std::string& key) { buffers_->releaseBufferForFile(key); }

void SimpleAudioEngine::playBackgroundMusic(const std::string& path, const void* data, size_t size, bool loop) {
    manager_->playBackgroundMusic(path, data, size, loop);
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& path, const void* data, size_t size) {
    manager_->preloadBackgroundMusic(path, data, size);
}

void SimpleAudioEngine::stopBackgroundMusic() { manager_->stopBackgroundMusic(); }
void SimpleAudioEngine::pauseBackgroundMusic() { manager_->pauseBackgroundMusic(); }
void SimpleAudioEngine::resumeBackgroundMusic() { manager_->resumeBackgroundMusic(); }
void SimpleAudioEngine::rewindBackgroundMusic() { manager_->rewindBackgroundMusic(); }
bool SimpleAudioEngine::isBackgroundMusicPlaying() const { return manager_->isBackgroundMusicPlaying(); }
bool SimpleAudioEngine::willPlayBackgroundMusic() const { return manager_->willPlayBackgroundMusic(); }

void SimpleAudioEngine::setMute(bool mute) {
    // The call is forwarded only when the value changes; setEnabled below does the same.
    if (mute == mute_) return;
    mute_ = mute;
    manager_->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    manager_->setEnabled(enabled);
}

float SimpleAudioEngine::effectsVolume() const { return soundEngine()->masterGain(); }
void SimpleAudioEngine::setEffectsVolume(float volume) { soundEngine()->setMasterGain(volume); }
float SimpleAudioEngine::backgroundMusicVolume() const { return manager_->backgroundMusic()->volume(); }
void SimpleAudioEngine::setBackgroundMusicVolume(float volume) { manager_->backgroundMusic()->setVolume(volume); }
