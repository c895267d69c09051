#pragma once
// Sound files written by the project's own tools and tests: WAV files of any chunk layout, PCM tones, and Ogg Vorbis
// and MP3 tones through libvorbisenc and LAME.
#include <cstdint>
#include <string>

namespace kelo_sound {

// A chunk: four-letter id, little-endian size, body, and a pad byte after an odd body.
std::string WaveChunk(const char* id, const std::string& body);
// The 16 bytes of a PCM format chunk body (format tag 1 unless given).
std::string WaveFormatBody(int channels, int bits, int rate, int formatTag = 1);
// "RIFF", the size of what follows, "WAVE", then the chunks as given.
std::string WaveRiff(const std::string& chunks);
// A plain WAV: format chunk and data chunk.
std::string WaveFile(int channels, int bits, int rate, const std::string& data);

// A sine of `frequency` Hz at `amplitude` (0-1) as little-endian PCM of `bits` (8 or 16), `channels` interleaved
// copies per frame.
std::string TonePcm(int bits, int channels, int rate, int frames, double frequency, double amplitude);
// The same tone as a mono 16-bit WAV.
std::string ToneWave(int rate, int frames, double frequency, double amplitude);
// A mono Ogg Vorbis file of the tone, `frames` frames long.
std::string ToneOgg(int rate, int frames, double frequency, double amplitude);
// A mono MP3 file of the tone (LAME, 64 kbit/s), with the LAME tag that tells decoders its exact length. Empty
// unless the rate is one of MPEG's (8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000).
std::string ToneMp3(int rate, int frames, double frequency, double amplitude);

}  // namespace kelo_sound
