// Sound files on arbitrary bytes: the WAV reader of effects (first byte even) and the music decoders chosen by
// content, decoded to the end and once more after a rewind (first byte odd).
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/music_decoder.h"
#include "platform/media/wave_data.h"

namespace {

// Enough for every seed; a stream that decodes to more is cut off here.
constexpr long kMaxFrames = 1 << 20;

void DecodeAll(MusicDecoder& decoder) {
    std::vector<int16_t> piece(size_t(4096) * size_t(decoder.channels()));
    for (long total = 0; total < kMaxFrames;) {
        const long n = decoder.Read(piece.data(), 4096);
        if (n <= 0) break;
        if (n > 4096) std::abort();
        total += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (!(data[0] & 1)) {
        WaveData wave;
        std::string error;
        if (CDLoadWaveData(data + 1, size - 1, &wave, &error)) {
            const int32_t frame = WaveFrameBytes(wave.format);
            if (frame == 0 || wave.pcm.size() % size_t(frame) != 0 || wave.pcm.size() > size) std::abort();
        }
        return 0;
    }
    std::string error;
    std::unique_ptr<MusicDecoder> decoder = OpenMusicDecoder(std::vector<uint8_t>(data + 1, data + size), &error);
    if (!decoder) return 0;
    if (decoder->channels() != 1 && decoder->channels() != 2) std::abort();
    DecodeAll(*decoder);
    if (decoder->Rewind()) DecodeAll(*decoder);
    return 0;
}
