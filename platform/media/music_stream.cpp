/*
 * Plays one music on its own OpenAL context through a worker thread. The public methods only
 * record requests under mutex_, set dirty_ and notify wake_. run() on the thread picks the
 * requests up, applies them to the source and keeps up to kBufferCount buffers decoded ahead.
 * decoder_, source_, buffers_, free_, chunk_, ended_, loopsLeft_ and rewindsDone_ are touched only
 * by that thread, and setDecoder hands a decoder over through pending_. The thread relies on the
 * thread-local context extension, so its context can be current without changing the main
 * thread's; without the extension or a context no thread starts, and works() is false.
 */
#include "platform/media/music_stream.h"

#include <AL/alext.h>

#include <chrono>

namespace {

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);

// Returns null when the device lacks the extension, and the constructor then starts no thread.
SetThreadContext ThreadContextFunction(ALCdevice* device) {
    if (!alcIsExtensionPresent(device, "ALC_EXT_thread_local_context")) return nullptr;
    return reinterpret_cast<SetThreadContext>(alcGetProcAddress(device, "alcSetThreadContext"));
}

}  // namespace

// Each early return leaves thread_ unjoinable, so works() is false and play() refuses. An empty
// attribute list is passed as null rather than as a pointer to nothing.
MusicStream::MusicStream(ALCdevice* device, const std::vector<ALCint>& attributes) {
    if (!device) return;
    SetThreadContext setThreadContext = ThreadContextFunction(device);
    if (!setThreadContext) return;
    context_ = alcCreateContext(device, attributes.empty() ? nullptr : attributes.data());
    if (!context_) return;
    // The context is made current for this thread only, through the extension function, and is
    // released again once run() returns.
    thread_ = std::thread([this, setThreadContext] {
        setThreadContext(context_);
        run();
        setThreadContext(nullptr);
    });
}

// exit_ is set under the lock before the notify, so the thread's wait predicate cannot miss it.
// The context is destroyed only after the join, when the thread has deleted its source and buffers
// and cleared its current context.
MusicStream::~MusicStream() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            exit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (context_) alcDestroyContext(context_);
}

// hasDecoder_ changes at once, so callers see the new state before the thread takes pending_.
// Playing stops and framesQueued_ resets because run() unqueues everything on a replace.
void MusicStream::setDecoder(std::unique_ptr<MusicDecoder> decoder) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hasDecoder_ = decoder != nullptr;
        pending_ = std::move(decoder);
        replace_ = true;
        wantPlaying_ = playing_ = false;
        framesQueued_ = 0;
        dirty_ = true;
    }
    wake_.notify_all();
}

bool MusicStream::hasDecoder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hasDecoder_;
}

// Refused without a decoder or a thread. loopsSet_ makes run() copy loops_ into loopsLeft_ only
// once, so later wakes do not reset the count. For example, play(2) gives three passes: loopsLeft_
// goes 2, 1, 0, and the third end stops.
void MusicStream::play(int loops) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!hasDecoder_ || !thread_.joinable()) return;
        wantPlaying_ = playing_ = true;
        loops_ = loops;
        loopsSet_ = true;
        dirty_ = true;
    }
    wake_.notify_all();
}

void MusicStream::pause() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wantPlaying_ = playing_ = false;
        dirty_ = true;
    }
    wake_.notify_all();
}

// A counter rather than a flag: run() compares it with rewindsDone_, so several rewinds made
// before the thread wakes become one.
void MusicStream::rewind() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++rewindRequests_;
        framesQueued_ = 0;
        dirty_ = true;
    }
    wake_.notify_all();
}

void MusicStream::setGain(float gain) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gain_ = gain;
        dirty_ = true;
    }
    wake_.notify_all();
}

bool MusicStream::isPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

uint64_t MusicStream::framesQueued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return framesQueued_;
}

bool MusicStream::sourcePlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sourcePlaying_;
}

// The source is stopped first so its buffer can be cleared. After that, all kBufferCount buffers
// count as free.
void MusicStream::unqueueAll() {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);  // detaches every queued buffer
    free_.assign(buffers_, buffers_ + kBufferCount);
}

// Moves each buffer OpenAL has finished with back to free_ so fillBuffers can reuse it. Unqueuing
// them one at a time keeps them in play order.
void MusicStream::reclaimProcessed() {
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        free_.push_back(buffer);
    }
}

// Decodes into every free buffer; returns the frames queued.
bool MusicStream::fillBuffers() {
    // Without a decoder nothing is queued, and ended_ is left as it was.
    if (!decoder_) return false;
    const int channels = decoder_->channels();
    const ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // Interleaved 16-bit samples: 4096 stereo frames need 8192 samples.
    chunk_.resize(size_t(kChunkFrames) * size_t(channels));
    uint64_t queued = 0;
    // If a read straight after a rewind also gives 0 frames, the music has no frames at all and is
    // ended instead of rewound again.
    bool rewoundEmpty = false;
    while (!free_.empty() && !ended_) {
        const long n = decoder_->Read(chunk_.data(), kChunkFrames);
        if (n <= 0) {
            // End of the music: start again while loops are left, unless a whole pass gave nothing.
            if (n == 0 && loopsLeft_ != 0 && !rewoundEmpty && decoder_->Rewind()) {
                // A negative count such as -1 is never decremented, so the music loops for ever.
                if (loopsLeft_ > 0) --loopsLeft_;
                rewoundEmpty = true;
                continue;
            }
            // A read error, or an end with no loops left: no more decoding until a replace, a
            // rewind or the natural-end handling clears ended_.
            ended_ = true;
            break;
        }
        rewoundEmpty = false;
        const ALuint buffer = free_.back();
        free_.pop_back();
        // The byte size is frames × channels × 2. For example, 4096 stereo frames give 16384
        // bytes.
        alBufferData(buffer, format, chunk_.data(), ALsizei(n * channels * 2), decoder_->rate());
        alSourceQueueBuffers(source_, 1, &buffer);
        queued += uint64_t(n);
    }
    // framesQueued_ is shared with callers, so it is updated under the lock once per call.
    std::lock_guard<std::mutex> lock(mutex_);
    framesQueued_ += queued;
    return queued > 0;
}

// Every OpenAL object of the stream is made here, on this thread's context, and deleted before the
// function returns.
void MusicStream::run() {
    alGenSources(1, &source_);
    alGenBuffers(kBufferCount, buffers_);
    free_.assign(buffers_, buffers_ + kBufferCount);
    // Positional effects do not apply to music: it plays as it is, relative to the listener.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    for (;;) {
        bool wantPlaying, rewind = false, replace = false;
        float gain;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Playing: wake often enough to keep the queue full. Idle: sleep until asked.
            const auto asked = [this] { return exit_ || dirty_; };
            // While playing, the thread wakes at least every 10 ms so processed buffers are
            // refilled before the queue drains.
            if (wantPlaying_)
                wake_.wait_for(lock, std::chrono::milliseconds(10), asked);
            else
                wake_.wait(lock, asked);
            if (exit_) break;
            // Requests are copied out under the lock, so the OpenAL work below runs without
            // holding it.
            dirty_ = false;
            if (replace_) {
                replace_ = false;
                replace = true;
                decoder_ = std::move(pending_);
            }
            if (rewindRequests_ != rewindsDone_) {
                rewindsDone_ = rewindRequests_;
                rewind = true;
            }
            if (loopsSet_) {
                loopsSet_ = false;
                loopsLeft_ = loops_;
            }
            wantPlaying = wantPlaying_;
            gain = gain_;
        }
        // Queued buffers hold audio of the old position or decoder, so they are dropped before
        // refilling.
        if (replace || rewind) {
            unqueueAll();
            if (rewind && decoder_) decoder_->Rewind();
            ended_ = false;
        }
        alSourcef(source_, AL_GAIN, gain);
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        // When paused, the queue is kept, so a later play resumes at the same place.
        if (!wantPlaying) {
            if (state == AL_PLAYING) alSourcePause(source_);
            std::lock_guard<std::mutex> lock(mutex_);
            sourcePlaying_ = false;
            continue;
        }
        reclaimProcessed();
        fillBuffers();
        ALint queued = 0;
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && queued > 0) {
            alSourcePlay(source_);  // first start, resume after a pause, or recovery from an underrun
            state = AL_PLAYING;
        }
        // ended_ with nothing left queued means every decoded buffer has played out.
        if (ended_ && queued == 0) {
            // Natural end: the music waits at its start, as a finished player does.
            unqueueAll();
            if (decoder_) decoder_->Rewind();
            ended_ = false;
            std::lock_guard<std::mutex> lock(mutex_);
            // A request that arrived meanwhile (dirty_) takes precedence, so a play or rewind sent
            // just before the end is neither cancelled nor counted as a finish.
            if (!dirty_) {
                wantPlaying_ = playing_ = false;
                ++finished_;
            }
            framesQueued_ = 0;
            sourcePlaying_ = false;
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        sourcePlaying_ = state == AL_PLAYING;
    }
    // Reached only after exit_, and done on this thread because the objects belong to its context.
    unqueueAll();
    alDeleteSources(1, &source_);
    alDeleteBuffers(kBufferCount, buffers_);
    decoder_.reset();
}

uint32_t MusicStream::finishedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}
