/*
 * Parses a RIFF/WAVE image in memory. The header is checked, and the chunks inside the RIFF size
 * are walked. ReadFormat validates the single fmt chunk, and the single data chunk after it is
 * copied out as raw PCM. The format is mapped to OpenAL's constant. Every rejection goes through
 * Fail, which fills error when given and returns false.
 */
#include "platform/media/wave_data.h"

#include <cstring>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID of PCM in an extensible format chunk: 00000001-0000-0010-8000-00aa00389b71.
constexpr uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian readers; callers check beforehand that the bytes are present.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

struct Format {
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
};

// Reads tag, channels, rate, block align at 12 and bits at 14 from the 16-byte base; the byte rate
// at 8 is not read.
bool ReadFormat(const uint8_t* p, uint32_t size, Format* f, std::string* error) {
    if (size < 16) return Fail(error, "format chunk too short");
    f->tag = U16(p);
    f->channels = U16(p + 2);
    f->rate = U32(p + 4);
    f->blockAlign = U16(p + 12);
    f->bits = U16(p + 14);
    if (f->tag == kFormatExtensible) {
        // cbSize 22, valid bits, channel mask, sub-format GUID.
        if (size < 40 || U16(p + 16) < 22) return Fail(error, "extensible format chunk too short");
        if (std::memcmp(p + 24, kPcmGuid, sizeof kPcmGuid) != 0) return Fail(error, "not linear PCM");
        if (U16(p + 18) != f->bits) return Fail(error, "valid bits differ from the sample size");
    } else if (f->tag != kFormatPcm) {
        return Fail(error, "not linear PCM");
    }
    if (f->channels != 1 && f->channels != 2) return Fail(error, "only mono and stereo are supported");
    if (f->bits != 8 && f->bits != 16) return Fail(error, "only 8 and 16 bits per sample are supported");
    // For example, stereo 16-bit needs a block align of 2 × 16 / 8 = 4.
    if (f->blockAlign != f->channels * f->bits / 8) return Fail(error, "block size does not match the format");
    // The upper bound keeps the rate representable when it is stored as int32_t in WaveData.
    if (f->rate == 0 || f->rate > 0x7FFFFFFFu) return Fail(error, "bad sample rate");
    return true;
}

}  // namespace

int32_t WaveFrameBytes(int32_t format) {
    switch (format) {
        case kWaveMono8:
            return 1;
        case kWaveMono16:
        case kWaveStereo8:
            return 2;
        case kWaveStereo16:
            return 4;
        default:
            return 0;
    }
}

bool CDLoadWaveData(const void* bytes, size_t size, WaveData* out, std::string* error) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (!p || size < 12) return Fail(error, "not a WAV file");
    if (std::memcmp(p, "RIFX", 4) == 0) return Fail(error, "big-endian WAV is not supported");
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return Fail(error, "not a WAV file");
    const uint32_t riffSize = U32(p + 4);
    // riffSize counts from byte 8, so it must cover "WAVE" and fit after the 8-byte header: a
    // 100-byte file allows at most 92. Bytes past it are ignored.
    if (riffSize < 4 || uint64_t(riffSize) + 8 > size) return Fail(error, "truncated RIFF chunk");
    const uint8_t* end = p + 8 + riffSize;

    Format format;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    const uint8_t* chunk = p + 12;
    while (chunk < end) {
        if (end - chunk < 8) return Fail(error, "truncated chunk header");
        const uint32_t chunkSize = U32(chunk + 4);
        const uint8_t* body = chunk + 8;
        // The check is done in 64 bits, so a huge chunkSize cannot push the pointer past end.
        if (chunkSize > uint64_t(end - body)) return Fail(error, "chunk larger than the file");
        // Only fmt and data are read; any other chunk id is stepped over by the advance below.
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat) return Fail(error, "two format chunks");
            if (!ReadFormat(body, chunkSize, &format, error)) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return Fail(error, "data before the format chunk");
            if (data) return Fail(error, "two data chunks");
            data = body;
            dataSize = chunkSize;
        }
        // Chunks are padded to even sizes; the pad byte of the last chunk may be missing.
        const uint64_t advance = 8 + uint64_t(chunkSize) + (chunkSize & 1);
        // A last chunk of 5 bytes without its pad leaves 13 bytes from chunk to end, and the
        // advance of 14 reaches past it, so the walk stops. An advance that lands exactly on end
        // stops it too.
        if (advance >= uint64_t(end - chunk)) break;
        chunk += advance;
    }
    if (!haveFormat) return Fail(error, "no format chunk");
    if (!data) return Fail(error, "no data chunk");
    // blockAlign is at least 1 here because ReadFormat accepted it. For example, 1002 bytes of
    // stereo 16-bit (block align 4) are refused.
    if (dataSize % format.blockAlign != 0) return Fail(error, "data ends inside a sample frame");

    out->channels = format.channels;
    out->bitsPerSample = format.bits;
    out->frequency = int32_t(format.rate);
    out->format = format.channels == 1 ? (format.bits == 8 ? kWaveMono8 : kWaveMono16)
                                       : (format.bits == 8 ? kWaveStereo8 : kWaveStereo16);
    // The samples are copied, so out keeps nothing that points into bytes.
    out->pcm.assign(data, data + dataSize);
    return true;
}
