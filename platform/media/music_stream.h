#pragma once
// Streams one decoded music through an OpenAL source of its own, in a context of its own on the effect engine's
// device: the effects' listener gain does not reach it, and the decoding runs on a thread of its own that fills a
// few small buffers ahead, so it never stalls a frame. The thread is joined when the stream goes.
#include <AL/al.h>
#include <AL/alc.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/music_decoder.h"

class MusicStream {
public:
    // No device, or a device that cannot give the stream a context: the stream exists but plays nothing.
    MusicStream(ALCdevice* device, const std::vector<ALCint>& contextAttributes);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    bool works() const { return thread_.joinable(); }

    // Replaces the music (null = none); the new one waits at its start, not playing.
    void setDecoder(std::unique_ptr<MusicDecoder> decoder);
    bool hasDecoder() const;
    // loops: -1 for ever, 0 once, n: n more times. Plays on from where the music stands.
    void play(int loops);
    void pause();   // keeps the place
    void rewind();  // back to the start, playing on when playing
    void setGain(float gain);
    // True from play until pause or the music's natural end.
    bool isPlaying() const;
    // Frames the thread has handed to OpenAL since the last decoder change or rewind (for tests and diagnostics).
    uint64_t framesQueued() const;
    // Whether the OpenAL source is sounding now.
    bool sourcePlaying() const;
    // How many times the music has come to its natural end (for the finished-playing report).
    uint32_t finishedCount() const;

private:
    void run();
    void unqueueAll();
    void reclaimProcessed();
    bool fillBuffers();

    static constexpr int kBufferCount = 4;
    static constexpr long kChunkFrames = 4096;

    ALCcontext* context_ = nullptr;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool exit_ = false, dirty_ = false;
    std::unique_ptr<MusicDecoder> pending_;  // handed over to the thread
    bool replace_ = false, hasDecoder_ = false;
    bool wantPlaying_ = false, playing_ = false;
    int loops_ = 0;
    bool loopsSet_ = false;
    unsigned rewindRequests_ = 0;
    float gain_ = 1.0f;
    uint64_t framesQueued_ = 0;
    bool sourcePlaying_ = false;
    uint32_t finished_ = 0;

    // The thread's own.
    std::unique_ptr<MusicDecoder> decoder_;
    ALuint source_ = 0;
    ALuint buffers_[kBufferCount] = {};
    std::vector<ALuint> free_;
    std::vector<int16_t> chunk_;
    bool ended_ = false;
    int loopsLeft_ = 0;
    unsigned rewindsDone_ = 0;
};
