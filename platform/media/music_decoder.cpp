#include "platform/media/music_decoder.h"

#include <cstring>

std::unique_ptr<MusicDecoder> OpenMusicDecoder(std::vector<uint8_t> bytes, std::string* error) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        return OpenVorbisDecoder(std::move(bytes), error);
    if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "RIFF", 4) == 0 || std::memcmp(bytes.data(), "RIFX", 4) == 0))
        return OpenWaveDecoder(std::move(bytes), error);
    return OpenMp3Decoder(std::move(bytes), error);
}
