// MP3 music through libmpg123, reading from memory.
#include <mpg123.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/media/music_decoder.h"

namespace {

mpg123_ssize_t Mp3Read(void* source, void* dst, size_t count) {
    MemoryStream* s = static_cast<MemoryStream*>(source);
    const size_t n = s->position < s->bytes.size() ? std::min(count, s->bytes.size() - s->position) : 0;
    if (n > 0) std::memcpy(dst, s->bytes.data() + s->position, n);
    s->position += n;
    return mpg123_ssize_t(n);
}

off_t Mp3Seek(void* source, off_t offset, int whence) {
    MemoryStream* s = static_cast<MemoryStream*>(source);
    const int64_t size = int64_t(s->bytes.size());
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->position) : size;
    const int64_t target = base + int64_t(offset);
    if (target < 0 || target > size) return -1;
    s->position = size_t(target);
    return off_t(target);
}

class Mp3Decoder : public MusicDecoder {
public:
    ~Mp3Decoder() override {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
    }

    bool Open(std::vector<uint8_t> bytes, std::string* error) {
        static std::once_flag init;
        std::call_once(init, [] { mpg123_init(); });
        stream_.bytes = std::move(bytes);
        int status = MPG123_OK;
        handle_ = mpg123_new(nullptr, &status);
        if (!handle_) return Fail(error, "MP3 decoder unavailable");
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Signed 16-bit output at whatever rate and channel count the stream has.
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_replace_reader_handle(handle_, Mp3Read, Mp3Seek, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle_, &stream_) != MPG123_OK)
            return Fail(error, "not an MP3 stream");
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
            (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16)
            return Fail(error, "not an MP3 stream");
        // The layout stays as found for the whole stream.
        mpg123_format_none(handle_);
        mpg123_format(handle_, rate, channels, encoding);
        channels_ = channels;
        rate_ = int(rate);
        return true;
    }

    long Read(int16_t* out, long frames) override {
        const size_t frameBytes = size_t(channels_) * 2;
        unsigned char* dst = reinterpret_cast<unsigned char*>(out);
        size_t total = 0;
        const size_t wanted = size_t(frames) * frameBytes;
        while (total < wanted) {
            size_t done = 0;
            const int status = mpg123_read(handle_, dst + total, wanted - total, &done);
            total += done;
            if (status == MPG123_DONE) break;
            if (status == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(handle_, &rate, &channels, &encoding);
                if (rate != rate_ || channels != channels_) break;
                continue;
            }
            if (status != MPG123_OK) return total > 0 ? long(total / frameBytes) : -1;
            if (done == 0) break;
        }
        return long(total / frameBytes);
    }

    bool Rewind() override { return mpg123_seek(handle_, 0, SEEK_SET) >= 0; }

private:
    bool Fail(std::string* error, const char* reason) {
        if (error) *error = reason;
        return false;
    }

    MemoryStream stream_;
    mpg123_handle* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<MusicDecoder> OpenMp3Decoder(std::vector<uint8_t> bytes, std::string* error) {
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder);
    if (!decoder->Open(std::move(bytes), error)) return nullptr;
    return decoder;
}
