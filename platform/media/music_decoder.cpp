#include "platform/media/music_decoder.h"

#include <cctype>
#include <cstring>

std::unique_ptr<MusicDecoder> OpenMusicDecoder(std::vector<uint8_t> bytes, std::string* error) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        return OpenVorbisDecoder(std::move(bytes), error);
    if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "RIFF", 4) == 0 || std::memcmp(bytes.data(), "RIFX", 4) == 0))
        return OpenWaveDecoder(std::move(bytes), error);
    return OpenMp3Decoder(std::move(bytes), error);
}

std::unique_ptr<MusicDecoder> OpenMusicFile(std::vector<uint8_t> bytes, const std::string& name, std::string* error) {
    const bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    std::unique_ptr<MusicDecoder> decoder = OpenMusicDecoder(std::move(bytes), error);
    const bool namedOgg = name.size() >= 4 && std::tolower(static_cast<unsigned char>(name[name.size() - 4])) == '.' &&
                          std::tolower(static_cast<unsigned char>(name[name.size() - 3])) == 'o' &&
                          std::tolower(static_cast<unsigned char>(name[name.size() - 2])) == 'g' &&
                          std::tolower(static_cast<unsigned char>(name[name.size() - 1])) == 'g';
    if (!decoder && !ogg && namedOgg && error) *error = "not an Ogg Vorbis stream";
    return decoder;
}
