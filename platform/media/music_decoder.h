#pragma once
// Decoders of background music held in memory: Ogg Vorbis, MP3 and WAV, chosen by the bytes themselves. Each gives
// interleaved signed 16-bit frames in pieces, so the music player can decode a little at a time off the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MusicDecoder {
public:
    virtual ~MusicDecoder() = default;

    int channels() const { return channels_; }  // 1 or 2
    int rate() const { return rate_; }
    // Decodes up to `frames` frames into `out`; 0 at the end of the music, -1 on a decode error.
    virtual long Read(int16_t* out, long frames) = 0;
    // Back to the first frame; false when the stream cannot seek.
    virtual bool Rewind() = 0;

protected:
    int channels_ = 0;
    int rate_ = 0;
};

// Music bytes read through a decoding library's callbacks, and the read position.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// The decoder for `bytes` (which it keeps), or null with the reason in `error` when no decoder accepts them.
std::unique_ptr<MusicDecoder> OpenMusicDecoder(std::vector<uint8_t> bytes, std::string* error);
// As OpenMusicDecoder, for the file of that name: the bytes still choose the decoder, but a file named ".ogg" whose
// bytes are no Ogg stream is reported as "not an Ogg Vorbis stream", not by the MP3 decoder's refusal.
std::unique_ptr<MusicDecoder> OpenMusicFile(std::vector<uint8_t> bytes, const std::string& name, std::string* error);

// The kinds, for the factory above.
std::unique_ptr<MusicDecoder> OpenVorbisDecoder(std::vector<uint8_t> bytes, std::string* error);
std::unique_ptr<MusicDecoder> OpenMp3Decoder(std::vector<uint8_t> bytes, std::string* error);
std::unique_ptr<MusicDecoder> OpenWaveDecoder(std::vector<uint8_t> bytes, std::string* error);
