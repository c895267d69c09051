// WAV music: the whole file is checked and decoded at open, then handed out as 16-bit frames.
#include <algorithm>
#include <cstring>

#include "platform/media/music_decoder.h"
#include "platform/media/wave_data.h"

namespace {

class WaveDecoder : public MusicDecoder {
public:
    bool Open(const std::vector<uint8_t>& bytes, std::string* error) {
        if (!CDLoadWaveData(bytes.data(), bytes.size(), &wave_, error)) return false;
        channels_ = wave_.channels;
        rate_ = wave_.frequency;
        frameBytes_ = size_t(wave_.channels) * size_t(wave_.bitsPerSample / 8);
        return true;
    }

    long Read(int16_t* out, long frames) override {
        const size_t available = (wave_.pcm.size() - position_) / frameBytes_;
        const size_t n = std::min(size_t(frames), available);
        const uint8_t* src = wave_.pcm.data() + position_;
        if (wave_.bitsPerSample == 16) {
            std::memcpy(out, src, n * frameBytes_);
        } else {
            // 8-bit samples are unsigned around 128.
            for (size_t i = 0; i < n * size_t(channels_); ++i) out[i] = int16_t((int(src[i]) - 128) * 256);
        }
        position_ += n * frameBytes_;
        return long(n);
    }

    bool Rewind() override {
        position_ = 0;
        return true;
    }

private:
    WaveData wave_;
    size_t frameBytes_ = 1;
    size_t position_ = 0;
};

}  // namespace

std::unique_ptr<MusicDecoder> OpenWaveDecoder(std::vector<uint8_t> bytes, std::string* error) {
    std::unique_ptr<WaveDecoder> decoder(new WaveDecoder);
    if (!decoder->Open(bytes, error)) return nullptr;
    return decoder;
}
