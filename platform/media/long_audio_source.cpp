#include "platform/media/long_audio_source.h"

#include <cstring>

#include "engine/context.h"
#include "engine/whole_file.h"
#include "platform/media/sound_engine.h"
#include "platform/media/sound_log.h"
#include "platform/package/my_file.h"

void CDLongAudioSource::load(const std::string& path, const void* data, size_t size) {
    if (state_ != 0 && path == path_) {
        pause();
        rewind();
    } else {
        path_ = path;
        std::vector<uint8_t> bytes;
        std::string error;
        bool found = data != nullptr;
        if (data) {
            bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        } else {
            MyFile file;
            std::unique_ptr<char[]> contents;
            uint32_t length = 0;
            if (path.empty()) {
                error = "file not found";
            } else if (!file.Open(path.c_str())) {
                error = MyFile::LastFailure();
            } else if (!kelo::ReadWholeFile(file, contents, length)) {
                error = "read error";
            } else {
                bytes.assign(contents.get(), contents.get() + length);
                found = true;
            }
        }
        std::unique_ptr<MusicDecoder> decoder = found ? OpenMusicFile(std::move(bytes), path, &error) : nullptr;
        if (!decoder)
            LogSoundProblem("LoadMusic", path, error);
        else if (kelo::IContext* context = kelo::GetContext())
            context->Log("LoadMusic:%s", path.c_str());
        if (!stream_ && decoder && engine_)
            stream_.reset(new MusicStream(engine_->device(), engine_->contextAttributes()));
        if (stream_) stream_->setDecoder(std::move(decoder));
        if (stream_ && stream_->hasDecoder() && delegate_) delegate_->cdAudioSourceFileDidChange(this);
    }
    applyVolume();
    state_ = 1;
}

void CDLongAudioSource::play() {
    if (enabled_ && stream_) stream_->play(numberOfLoops_);
}

void CDLongAudioSource::stop() {
    if (stream_) stream_->pause();
}

void CDLongAudioSource::pause() {
    if (stream_) stream_->pause();
}

void CDLongAudioSource::rewind() {
    if (stream_) stream_->rewind();
}

void CDLongAudioSource::resume() { play(); }

bool CDLongAudioSource::isPlaying() const { return state_ != 0 && stream_ && stream_->isPlaying(); }

void CDLongAudioSource::applyVolume() {
    if (stream_) stream_->setGain(mute_ ? 0.0f : volume_);
}

void CDLongAudioSource::setVolume(float volume) {
    volume_ = volume;
    applyVolume();
}

void CDLongAudioSource::setMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    applyVolume();
}

void CDLongAudioSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) {
        pause();
        rewind();
    }
}

void CDLongAudioSource::audioPlayerPollFinished() {
    if (!stream_) return;
    const uint32_t finished = stream_->finishedCount();
    if (finished == finishedSeen_) return;
    finishedSeen_ = finished;
    if (delegate_) delegate_->cdAudioSourceDidFinishPlaying(this);
}

// The system player stops at an interruption; this one is paused to match.
void CDLongAudioSource::audioPlayerBeginInterruption() {
    playingAtInterruption_ = isPlaying();
    if (playingAtInterruption_) pause();
}

void CDLongAudioSource::audioPlayerEndInterruption(bool musicOn) {
    const bool wasPlaying = playingAtInterruption_;
    playingAtInterruption_ = false;
    if (!wasPlaying || (backgroundMusic_ && !musicOn)) return;
    play();
}
