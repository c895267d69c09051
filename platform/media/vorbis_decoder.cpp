// Ogg Vorbis music through libvorbisfile, reading from memory.
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/media/music_decoder.h"

namespace {

// The read callback copies whole items only: with size 4 and 6 bytes left it copies one item of 4
// bytes. It returns 0 at the end of the data.
size_t VorbisRead(void* dst, size_t size, size_t count, void* source) {
    MemoryStream* s = static_cast<MemoryStream*>(source);
    if (size == 0 || s->position >= s->bytes.size()) return 0;
    const size_t items = std::min(count, (s->bytes.size() - s->position) / size);
    std::memcpy(dst, s->bytes.data() + s->position, items * size);
    s->position += items * size;
    return items;
}

// A target may equal the size (the end of the data) but not go past it or below 0. An unknown
// whence is refused.
int VorbisSeek(void* source, ogg_int64_t offset, int whence) {
    MemoryStream* s = static_cast<MemoryStream*>(source);
    const int64_t size = int64_t(s->bytes.size());
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->position) : size;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > size) return -1;
    s->position = size_t(target);
    return 0;
}

long VorbisTell(void* source) { return long(static_cast<MemoryStream*>(source)->position); }

class VorbisDecoder : public MusicDecoder {
public:
    ~VorbisDecoder() override {
        if (open_) ov_clear(&file_);
    }

    bool Open(std::vector<uint8_t> bytes, std::string* error) {
        stream_.bytes = std::move(bytes);
        // No close callback is given, because the stream is a member that the decoder owns.
        const ov_callbacks callbacks = {VorbisRead, VorbisSeek, nullptr, VorbisTell};
        if (ov_open_callbacks(&stream_, &file_, nullptr, 0, callbacks) != 0) {
            if (error) *error = "not an Ogg Vorbis stream";
            return false;
        }
        // Set before the format checks, so the destructor clears the file even when Open then
        // fails.
        open_ = true;
        const vorbis_info* info = ov_info(&file_, -1);
        if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0) {
            if (error) *error = "only mono and stereo Vorbis is supported";
            return false;
        }
        channels_ = info->channels;
        rate_ = int(info->rate);
        return true;
    }

    long Read(int16_t* out, long frames) override {
        char* dst = reinterpret_cast<char*>(out);
        // Bytes wanted are frames × channels × 2 bytes per 16-bit sample: 1024 stereo frames are
        // 4096 bytes.
        const long wanted = frames * channels_ * 2;
        long done = 0;
        while (done < wanted) {
            int section = 0;
            // Arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. Each call is capped
            // at 1 MiB and may return fewer bytes, so the loop keeps asking.
            const long n = ov_read(&file_, dst + done, int(std::min(wanted - done, 1L << 20)), 0, 2, 1, &section);
            if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
            // An error after some data returns the frames already decoded. It returns -1 only when
            // nothing was read.
            if (n < 0) return done > 0 ? done / (channels_ * 2) : -1;
            if (n == 0) break;
            // A chained stream that changes its layout ends the music rather than playing it wrongly.
            const vorbis_info* info = ov_info(&file_, section);
            if (!info || info->channels != channels_ || info->rate != rate_) break;
            done += n;
        }
        // Bytes are turned back into frames, so a short count means the stream ended or changed
        // layout.
        return done / (channels_ * 2);
    }

    bool Rewind() override { return ov_pcm_seek(&file_, 0) == 0; }

private:
    MemoryStream stream_;
    OggVorbis_File file_{};
    bool open_ = false;
};

}  // namespace

// When Open fails, the decoder is destroyed here, and its destructor clears the file if it was
// opened.
std::unique_ptr<MusicDecoder> OpenVorbisDecoder(std::vector<uint8_t> bytes, std::string* error) {
    std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder);
    if (!decoder->Open(std::move(bytes), error)) return nullptr;
    return decoder;
}
