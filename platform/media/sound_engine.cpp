/*
 * Manages OpenAL sources and buffers for sound effects. Buffers are indexed by id and grow on
 * demand; sources are handed out round-robin from groups. A played sound's id packs the source
 * index with a use count, so stale ids are ignored. Buffer loading is serialised by the recursive
 * mutex bufferLoad_, because loadBuffersAsynchronously() decodes files on a worker thread that
 * fills buffers through loadBufferFromData(). Without a device, functioning_ stays false and the
 * play, stop and load calls return early.
 */
#include "platform/media/sound_engine.h"

#include <AL/alext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/whole_file.h"
#include "platform/media/audio_notifications.h"
#include "platform/media/cd_utilities.h"
#include "platform/media/sound_log.h"
#include "platform/media/sound_source.h"
#include "platform/media/wave_data.h"
#include "platform/package/my_file.h"

namespace {

// Used only when the engine opens its own device, so setMixerSampleRate affects engines made
// afterwards.
int g_mixerRate = kDefaultMixerRate;

// The bytes of a file of the bundle (packages first), or false with what is wrong.
bool ReadBundleFile(const char* path, std::unique_ptr<char[]>& bytes, uint32_t& size, std::string* why) {
    MyFile file;
    // A null or empty path is refused before any open is tried.
    if (!path || !*path) {
        *why = "file not found";
        return false;
    }
    if (!file.Open(path)) {
        *why = MyFile::LastFailure();
        return false;
    }
    if (!kelo::ReadWholeFile(file, bytes, size)) {
        *why = "read error";
        return false;
    }
    return true;
}

}  // namespace

void CDSoundEngine::setMixerSampleRate(int rate) { g_mixerRate = rate; }

CDSoundEngine::CDSoundEngine(const AudioDeviceSetup& setup) {
    // buffers_ is sized even when no device opens.
    buffers_.resize(kInitialBufferTotal);
    if (!initOpenAL(setup)) return;
    groups_.resize(1);
    // Group 0 holds every usable source. Each member stores index << 1, with the low bit as the
    // lent lock: source 3 is 6, or 7 while lent.
    for (int i = 0; i < sourceTotal_; ++i) groups_[0].members.push_back(i << 1);
    functioning_ = true;
    // Starts from the real listener gain, so an unmute before any setMasterGain restores it.
    preMuteGain_ = masterGain();
    testGetGain();
}

CDSoundEngine::~CDSoundEngine() {
    // The loader thread writes into buffers, so it is joined before they are deleted.
    if (asynchLoader_.joinable()) asynchLoader_.join();
    if (context_) {
        // Sources and buffers belong to this context, so it is made current before they are
        // deleted.
        alcMakeContextCurrent(context_);
        stopAllSounds();
        for (Source& s : sources_) {
            if (!s.usable) continue;
            // Each source's buffer is detached first, so no buffer is still attached when the
            // buffers are deleted.
            alSourcei(s.name, AL_BUFFER, 0);
            alDeleteSources(1, &s.name);
        }
        for (Buffer& b : buffers_)
            if (b.name) alDeleteBuffers(1, &b.name);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    // A device passed in through setup stays with its owner.
    if (device_ && ownsDevice_) alcCloseDevice(device_);
}

namespace {

// Without a device the audio libraries write several lines of their own straight to standard error; they are kept
// quiet while the device opens, and the host says it once in its own words.
ALCdevice* OpenDefaultDevice() {
    // Flushed first so pending output reaches the real stderr. After the open, the second flush
    // sends the library's buffered output to /dev/null before descriptor 2 is restored.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If any descriptor cannot be made, nothing is redirected, and nothing needs restoring.
    const bool silenced = saved >= 0 && quiet >= 0 && dup2(quiet, STDERR_FILENO) >= 0;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (silenced) {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (saved >= 0) close(saved);
    if (quiet >= 0) close(quiet);
    if (!device)
        kelo::LogProblem(
            "gamehost: no sound device, so the game runs silent (ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy choose the "
            "silent drivers without this line)");
    return device;
}

}  // namespace

bool CDSoundEngine::initOpenAL(const AudioDeviceSetup& setup) {
    // A supplied device keeps its caller's attributes; an own device gets ALC_FREQUENCY and the
    // terminating 0.
    if (setup.device) {
        device_ = setup.device;
        attributes_ = setup.contextAttributes;
    } else {
        device_ = OpenDefaultDevice();
        ownsDevice_ = device_ != nullptr;
        // OpenAL Soft takes the mixer rate as a context attribute.
        attributes_ = {ALC_FREQUENCY, g_mixerRate, 0};
    }
    if (!device_) return false;
    context_ = alcCreateContext(device_, attributes_.empty() ? nullptr : attributes_.data());
    if (!context_) return true;  // a device without a context: nothing works, as on the original
    alcMakeContextCurrent(context_);
    generateBuffers(0, int(buffers_.size()));
    generateSources();
    return true;
}

// Each buffer is reset and generated alone. The error state is cleared first so a failure belongs
// to this buffer, which then gets name 0 and kBufferFailed.
void CDSoundEngine::generateBuffers(int begin, int end) {
    for (int i = begin; i < end; ++i) {
        Buffer& b = buffers_[size_t(i)];
        b = Buffer();
        alGetError();
        alGenBuffers(1, &b.name);
        if (alGetError() != AL_NO_ERROR) {
            b.name = 0;
            b.state = kBufferFailed;
        }
    }
}

void CDSoundEngine::generateSources() {
    // Generation stops at the first failure, so the usable sources are the first sourceTotal_
    // entries, as the index checks elsewhere assume.
    sources_.assign(kMaxSources, Source());
    sourceTotal_ = 0;
    for (Source& s : sources_) {
        alGetError();
        alGenSources(1, &s.name);
        if (alGetError() != AL_NO_ERROR) break;  // the rest stay unusable
        s.usable = true;
        ++sourceTotal_;
    }
}

// Checks that source gain reads back. 0.7 is set after 0, so a read that returns a stale value
// falls outside the 0.69–0.71 window.
void CDSoundEngine::testGetGain() {
    if (sourceTotal_ == 0) return;
    const ALuint s = sources_[0].name;
    alSourcef(s, AL_GAIN, 0.0f);
    alSourcef(s, AL_GAIN, 0.7f);
    ALfloat gain = 0.0f;
    alGetSourcef(s, AL_GAIN, &gain);
    getGainWorks_ = gain > 0.69f && gain < 0.71f;
}

bool CDSoundEngine::loadBuffer(int id, const char* filePath, const void* data, size_t size) {
    std::unique_ptr<char[]> file;
    // With data null, the file at filePath is read; otherwise data is used and filePath only names
    // the sound in logs.
    if (!data) {
        uint32_t fileSize = 0;
        std::string why;
        if (!ReadBundleFile(filePath, file, fileSize, &why)) {
            LogSoundProblem("LoadEffect", filePath ? filePath : "", why);
            return false;
        }
        data = file.get();
        size = fileSize;
    }
    WaveData wave;
    std::string error;
    if (!CDLoadWaveData(data, size, &wave, &error)) {
        LogSoundProblem("LoadEffect", filePath ? filePath : "", error);
        return false;
    }
    // The size is passed on as an int32_t.
    if (wave.pcm.size() > size_t(INT32_MAX)) return false;
    const bool loaded = loadBufferFromData(id, wave.pcm.data(), wave.format, int32_t(wave.pcm.size()), wave.frequency);
    if (loaded && filePath)
        if (kelo::IContext* context = kelo::GetContext()) context->Log("LoadEffect:%s", filePath);
    return loaded;
}

bool CDSoundEngine::loadBufferFromData(int id, const void* pcm, int32_t format, int32_t size, int32_t frequency) {
    // Recursive because unloadBuffer and validateBufferId take the same lock from inside calls
    // that already hold it.
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    if (id < 0 || !functioning_) return false;
    if (id >= int(buffers_.size())) {
        const int oldTotal = int(buffers_.size());
        int newTotal = oldTotal;
        while (newTotal <= id) newTotal += kBufferGrowth;
        buffers_.resize(size_t(newTotal));
        generateBuffers(oldTotal, newTotal);
    }
    Buffer& b = buffers_[size_t(id)];
    // A null pcm marks the id failed.
    if (!pcm) {
        b.state = kBufferFailed;
        return false;
    }
    // Any state other than kBufferEmpty gets a fresh buffer name through unloadBuffer before data
    // is written.
    if (b.state != kBufferEmpty && !unloadBuffer(id)) return false;
    alGetError();
    alBufferData(b.name, format, pcm, size, frequency);
    if (alGetError() != AL_NO_ERROR) {
        b.state = kBufferFailed;
        return false;
    }
    b.format = format;
    b.size = size;
    b.frequency = frequency;
    b.state = kBufferLoaded;
    return true;
}

// Every source holding the buffer is stopped and detached before it is deleted. A new name is then
// generated, so the id stays usable with a default Buffer.
bool CDSoundEngine::unloadBuffer(int id) {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    if (id < 0 || id >= int(buffers_.size()) || !context_) return false;
    Buffer& b = buffers_[size_t(id)];
    for (Source& s : sources_) {
        if (!s.usable || s.attached != b.name || b.name == 0) continue;
        alSourceStop(s.name);
        alSourcei(s.name, AL_BUFFER, 0);
        s.attached = 0;
    }
    if (b.name) alDeleteBuffers(1, &b.name);
    b = Buffer();
    alGetError();
    alGenBuffers(1, &b.name);
    if (alGetError() != AL_NO_ERROR) {
        b.name = 0;
        b.state = kBufferFailed;
        return false;
    }
    return true;
}

bool CDSoundEngine::sourcePlaying(const Source& source) const {
    ALint state = AL_STOPPED;
    alGetSourcei(source.name, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Round-robin: starts at nextIndex and takes the first member that is not lent, skipping sounding
// sources in a non-interruptible group. For example, with members for sources 0, 1 and 2, source 1
// lent and nextIndex 1, source 2 is returned and nextIndex becomes 0.
int CDSoundEngine::sourceIndexForGroup(int groupId) {
    if (!validGroup(groupId)) return -1;
    SourceGroup& g = groups_[size_t(groupId)];
    const int total = int(g.members.size());
    if (total == 0) return -1;
    int index = g.nextIndex < total ? g.nextIndex : 0;
    for (int tried = 0; tried < total; ++tried, index = (index + 1) % total) {
        const int member = g.members[size_t(index)];
        if (member & 1) continue;  // locked
        const int source = member >> 1;
        if (g.nonInterruptible && sourcePlaying(sources_[size_t(source)])) continue;
        g.nextIndex = index + 1 < total ? index + 1 : 0;
        return source;
    }
    return -1;
}

uint32_t CDSoundEngine::playSound(int bufferId, int groupId, float pitch, float pan, float gain, bool loop) {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    if (!enabled_ || !functioning_ || !validateBufferId(bufferId)) return kSoundNotPlayed;
    if (validGroup(groupId) && groups_[size_t(groupId)].refuse) return kSoundNotPlayed;
    const int index = sourceIndexForGroup(groupId);
    // kSoundNoSource means no source was free, as opposed to kSoundNotPlayed for a refused play.
    if (index < 0) return kSoundNoSource;
    Source& s = sources_[size_t(index)];
    // Bumped before playing, so ids handed out earlier for this source stop matching.
    ++s.useCount;
    if (sourcePlaying(s)) alSourceStop(s.name);
    const Buffer& b = buffers_[size_t(bufferId)];
    alGetError();
    alSourcei(s.name, AL_BUFFER, ALint(b.name));
    alSourcef(s.name, AL_PITCH, pitch);
    alSourcei(s.name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(s.name, AL_GAIN, gain);
    alSource3f(s.name, AL_POSITION, pan, 0.0f, 0.0f);
    alSourcePlay(s.name);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        // A failure with no current context is also reported as a bad context.
        if (!alcGetCurrentContext()) reportBadContext();
        return kSoundNoSource;
    }
    s.attached = b.name;
    // Packs index + 1 in the low 16 bits and the use count above them. For example, source 2 at
    // use count 5 gives 3 | 5 << 16 = 327683.
    return uint32_t(index + 1) | uint32_t(s.useCount) << 16;
}

void CDSoundEngine::stopSound(uint32_t soundId) {
    if (!functioning_) return;
    // Reverses the packing in playSound: the low 16 bits minus one give the source index.
    const int index = int(soundId & 0xFFFFu) - 1;
    if (index < 0 || index >= sourceTotal_) return;
    Source& s = sources_[size_t(index)];
    if ((soundId >> 16) != s.useCount) return;  // dead: the source has played something else since
    // Bumping the count makes this id dead after one stop.
    ++s.useCount;
    alSourceStop(s.name);
}

bool CDSoundEngine::isPlaying(uint32_t soundId) const {
    const int index = int(soundId & 0xFFFFu) - 1;
    if (!functioning_ || index < 0 || index >= sourceTotal_) return false;
    const Source& s = sources_[size_t(index)];
    return (soundId >> 16) == s.useCount && sourcePlaying(s);
}

void CDSoundEngine::stopAllSounds() {
    // Reaches every usable source, whatever its group or lent state.
    for (const Source& s : sources_)
        if (s.usable) alSourceStop(s.name);
}

void CDSoundEngine::stopSourceGroup(int groupId) {
    if (!functioning_ || !validGroup(groupId)) return;
    for (int member : groups_[size_t(groupId)].members) alSourceStop(sources_[size_t(member >> 1)].name);
}

float CDSoundEngine::masterGain() const {
    // While muted the listener gain is 0, so the saved gain is reported instead.
    if (mute_) return preMuteGain_;
    ALfloat gain = 1.0f;
    if (context_) alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void CDSoundEngine::setMasterGain(float gain) {
    // While muted, a new gain is only saved, and it is applied on unmute.
    if (mute_) {
        preMuteGain_ = gain;
        return;
    }
    if (context_) alListenerf(AL_GAIN, gain);
}

void CDSoundEngine::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
        // Read before mute_ is set, so masterGain() returns the listener's real gain.
        preMuteGain_ = masterGain();
        mute_ = true;
        if (context_) alListenerf(AL_GAIN, 0.0f);
    } else {
        mute_ = false;
        setMasterGain(preMuteGain_);
    }
}

void CDSoundEngine::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) stopAllSounds();
}

bool CDSoundEngine::validateBufferId(int id) const {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    // Only ids in range whose state is kBufferLoaded count as valid.
    return id >= 0 && id < int(buffers_.size()) && buffers_[size_t(id)].state == kBufferLoaded;
}

float CDSoundEngine::bufferDurationInSeconds(int id) const {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    if (!validateBufferId(id)) return -1.0f;
    const Buffer& b = buffers_[size_t(id)];
    const int frame = WaveFrameBytes(b.format);
    if (frame == 0 || b.frequency <= 0) return -1.0f;
    // Duration is size / (frequency × frame bytes). For example, 88200 bytes at 22050 Hz with
    // 4-byte frames give 1 second.
    return float(double(b.size) / (double(b.frequency) * frame));
}

int32_t CDSoundEngine::bufferSizeInBytes(int id) const {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    return validateBufferId(id) ? buffers_[size_t(id)].size : -1;
}

int32_t CDSoundEngine::bufferFrequencyInHertz(int id) const {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    return validateBufferId(id) ? buffers_[size_t(id)].frequency : -1;
}

int CDSoundEngine::bufferState(int id) const {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    // Unlike the other queries, this reports any state and gives -1 only for an id out of range.
    return id >= 0 && id < int(buffers_.size()) ? buffers_[size_t(id)].state : -1;
}

// Sources are split in order. Counts {2, 3} give group 0 sources 0–1 and group 1 sources 2–4, and
// filling stops when sources run out. Lent sources keep their lock bit.
void CDSoundEngine::defineSourceGroups(const std::vector<int>& counts) {
    stopAllSounds();
    groups_.clear();
    int next = 0;
    for (int count : counts) {
        SourceGroup g;
        for (int i = 0; i < count && next < sourceTotal_; ++i, ++next)
            g.members.push_back(next << 1 | (sources_[size_t(next)].lent ? 1 : 0));
        groups_.push_back(std::move(g));
    }
}

void CDSoundEngine::setSourceGroupNonInterruptible(int groupId, bool nonInterruptible) {
    if (validGroup(groupId)) groups_[size_t(groupId)].nonInterruptible = nonInterruptible;
}

void CDSoundEngine::setSourceGroupEnabled(int groupId, bool enabled) {
    if (!validGroup(groupId)) return;
    groups_[size_t(groupId)].refuse = enabled;
    if (enabled) stopSourceGroup(groupId);
}

bool CDSoundEngine::sourceGroupEnabled(int groupId) const {
    return validGroup(groupId) && groups_[size_t(groupId)].refuse;
}

std::unique_ptr<CDSoundSource> CDSoundEngine::soundSourceForSound(int bufferId, int groupId) {
    if (!functioning_ || !validateBufferId(bufferId)) return nullptr;
    const int index = sourceIndexForGroup(groupId);
    if (index < 0) return nullptr;
    Source& s = sources_[size_t(index)];
    if (sourcePlaying(s)) alSourceStop(s.name);
    ++s.useCount;  // ids of effects it played are dead
    // The lock bit is set in every group that has this source, so sourceIndexForGroup skips it
    // until returnSoundSource clears it.
    s.lent = true;
    for (SourceGroup& g : groups_)
        for (int& member : g.members)
            if ((member >> 1) == index) member |= 1;
    std::unique_ptr<CDSoundSource> source(new CDSoundSource(this, index, s.name, -1));
    if (!source->setSoundId(bufferId)) return nullptr;  // gives the source back
    source->setPitch(1.0f);
    source->setPan(0.0f);
    source->setGain(1.0f);
    source->setLooping(false);
    return source;
}

bool CDSoundEngine::attachBuffer(int sourceIndex, int bufferId) {
    std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
    if (sourceIndex < 0 || sourceIndex >= sourceTotal_ || !validateBufferId(bufferId)) return false;
    Source& s = sources_[size_t(sourceIndex)];
    // The source is stopped before a new buffer is attached.
    alSourceStop(s.name);
    alGetError();
    alSourcei(s.name, AL_BUFFER, ALint(buffers_[size_t(bufferId)].name));
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) return false;
    s.attached = buffers_[size_t(bufferId)].name;
    return true;
}

void CDSoundEngine::returnSoundSource(int sourceIndex) {
    if (sourceIndex < 0 || sourceIndex >= sourceTotal_) return;
    sources_[size_t(sourceIndex)].lent = false;
    // Clears the lock bit in every group, so the source is handed out again.
    for (SourceGroup& g : groups_)
        for (int& member : g.members)
            if ((member >> 1) == sourceIndex) member &= ~1;
}

void CDSoundEngine::reportBadContext() {
    kelo::LogProblem("kCDN_BadAlContext");
    PostAudioNotification(kCDN_BadAlContext);
}

namespace {

// Effect files are short: anything bigger is refused before it is read.
constexpr std::streamoff kMaxAsynchFileBytes = std::streamoff(64) << 20;

bool ReadPlainFile(const std::string& path, std::vector<char>* bytes, std::string* why) {
    // errno is cleared so that a failure which leaves no errno is reported as ENOENT.
    errno = 0;
    // Opened at the end, so tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        *why = MyFile::FailureText(errno ? errno : ENOENT);
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        // A directory opens, but has no end to seek to.
        struct stat info;
        *why = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? MyFile::FailureText(EISDIR) : "read error";
        return false;
    }
    // Refused before anything is allocated.
    if (size > kMaxAsynchFileBytes) {
        *why = "file too large";
        return false;
    }
    bytes->resize(size_t(size));
    in.seekg(0);
    if (!in.read(bytes->data(), size)) {
        *why = "read error";
        return false;
    }
    return true;
}

}  // namespace

void CDSoundEngine::loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest>& requests) {
    // Only one loader runs at a time; the previous one is joined before the next starts.
    if (asynchLoader_.joinable()) asynchLoader_.join();
    // Paths are resolved here: the thread touches neither the context nor the packages.
    std::vector<CDBufferLoadRequest> resolved = requests;
    for (CDBufferLoadRequest& r : resolved) r.filePath = CDUtilities::fullPathFromRelativePath(r.filePath);
    asynchLoadProgress_ = 0.0f;
    asynchLoadDone_ = false;
    // The thread gets its own copy of resolved. Failures are collected under bufferLoad_ and
    // logged later on the caller's thread by takeAsynchLoadComplete.
    asynchLoader_ = std::thread([this, resolved] {
        size_t done = 0;
        for (const CDBufferLoadRequest& r : resolved) {
            std::vector<char> bytes;
            WaveData wave;
            std::string error;
            const bool read = ReadPlainFile(r.filePath, &bytes, &error);
            bool loaded = read && CDLoadWaveData(bytes.data(), bytes.size(), &wave, &error);
            if (loaded && wave.pcm.size() > size_t(INT32_MAX)) loaded = false, error = "too long";
            if (loaded &&
                !loadBufferFromData(r.soundId, wave.pcm.data(), wave.format, int32_t(wave.pcm.size()), wave.frequency))
                loaded = false, error = "no buffer";
            if (!loaded) {
                std::lock_guard<std::recursive_mutex> lock(bufferLoad_);
                asynchFailures_.emplace_back(r.filePath, error);
            }
            ++done;
            // For example, the third of four requests sets progress to 0.75.
            asynchLoadProgress_ = float(done) / float(resolved.size());
        }
        asynchLoadProgress_ = 1.0f;
        asynchLoadDone_ = true;
    });
}

bool CDSoundEngine::takeAsynchLoadComplete() {
    // exchange makes the report happen once. The join cannot wait long, because setting the flag
    // is the thread's last step.
    if (!asynchLoadDone_.exchange(false)) return false;
    if (asynchLoader_.joinable()) asynchLoader_.join();
    for (const auto& failure : asynchFailures_) LogSoundProblem("LoadEffect", failure.first, failure.second);
    asynchFailures_.clear();
    PostAudioNotification(kCDN_AsynchLoadComplete);
    return true;
}
