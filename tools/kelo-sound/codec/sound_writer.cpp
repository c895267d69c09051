/*
 * Builds sound files as byte strings in memory. The WAV helpers make little-endian pieces: a
 * chunk, a format body and a RIFF wrapper, which WaveFile composes. The tone functions share
 * Sample, so the PCM, Vorbis and MP3 outputs hold the same waveform. Each encoder's state is
 * created and released within a single call.
 */
#include "tools/kelo-sound/codec/sound_writer.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace kelo_sound {

namespace {

// Writes the low byte first, so 0x11223344 becomes 44 33 22 11, the little-endian order RIFF uses.
void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}

// frame / rate is the time in seconds. At 44100 Hz, frame 11 of a 1000 Hz tone is 0.249 of a cycle
// in, close to the peak.
double Sample(int frame, int rate, double frequency, double amplitude) {
    return amplitude * std::sin(2.0 * M_PI * frequency * frame / rate);
}

}  // namespace

std::string WaveChunk(const char* id, const std::string& body) {
    std::string s(id, 4);
    PutU32(s, uint32_t(body.size()));
    s += body;
    // Chunks stay at even offsets. The pad byte is not counted in the size, so a 3-byte body
    // records size 3 but takes 12 bytes.
    if (body.size() & 1) s += '\0';
    return s;
}

std::string WaveFormatBody(int channels, int bits, int rate, int formatTag) {
    std::string s;
    PutU16(s, uint16_t(formatTag));
    PutU16(s, uint16_t(channels));
    PutU32(s, uint32_t(rate));
    // Byte rate, then block align. For example, 2 channels at 16 bits and 44100 Hz give 176400 and
    // 4.
    PutU32(s, uint32_t(rate * channels * bits / 8));
    PutU16(s, uint16_t(channels * bits / 8));
    PutU16(s, uint16_t(bits));
    return s;
}

std::string WaveRiff(const std::string& chunks) {
    std::string s = "RIFF";
    // The size counts "WAVE" and the chunks, but not "RIFF" or this size field itself.
    PutU32(s, uint32_t(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

std::string WaveFile(int channels, int bits, int rate, const std::string& data) {
    return WaveRiff(WaveChunk("fmt ", WaveFormatBody(channels, bits, rate)) + WaveChunk("data", data));
}

std::string TonePcm(int bits, int channels, int rate, int frames, double frequency, double amplitude) {
    std::string s;
    for (int i = 0; i < frames; ++i) {
        const double v = Sample(i, rate, frequency, amplitude);
        for (int c = 0; c < channels; ++c) {
            // 8-bit samples are unsigned with silence at 128, so -1..1 maps to 1..255. 16-bit
            // samples go through int16_t, so negative values become two's-complement bytes.
            if (bits == 8)
                s += char(uint8_t(std::lround(128.0 + v * 127.0)));
            else
                PutU16(s, uint16_t(int16_t(std::lround(v * 32767.0))));
        }
    }
    return s;
}

std::string ToneWave(int rate, int frames, double frequency, double amplitude) {
    return WaveFile(1, 16, rate, TonePcm(16, 1, rate, frames, frequency, amplitude));
}

std::string ToneOgg(int rate, int frames, double frequency, double amplitude) {
    vorbis_info info;
    vorbis_info_init(&info);
    // One channel, variable bitrate at quality 0.4.
    vorbis_encode_init_vbr(&info, 1, rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::string out;
    ogg_page page;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing here closes the header pages, so the audio begins on a fresh page.
    while (ogg_stream_flush(&stream, &page)) {
        out.append(reinterpret_cast<char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<char*>(page.body), size_t(page.body_len));
    }
    const int step = 1024;
    // Each pass feeds at most 1024 frames. For 2500 frames the passes are 1024, 1024 and 452, then
    // a pass with n of 0 signals end of stream, drains the last blocks and breaks. With frames of
    // 0 or less, the first pass already ends the stream.
    for (int done = 0;;) {
        const int n = std::min(step, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) buffer[0][i] = float(Sample(done + i, rate, frequency, amplitude));
            vorbis_analysis_wrote(&dsp, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);  // end of stream
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // pageout returns only full pages; a partial page waits for the final flush below.
                while (ogg_stream_pageout(&stream, &page)) {
                    out.append(reinterpret_cast<char*>(page.header), size_t(page.header_len));
                    out.append(reinterpret_cast<char*>(page.body), size_t(page.body_len));
                }
            }
        }
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) {
        out.append(reinterpret_cast<char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<char*>(page.body), size_t(page.body_len));
    }
    // These calls release the encoder state; the block and stream are cleared before the dsp and
    // info they were built from.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string ToneMp3(int rate, int frames, double frequency, double amplitude) {
    // MPEG's own rates only: at any other the encoder would resample, and the file would not hold the tone asked.
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    // An empty result is what main reports as the encoder refusing the settings.
    if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates)) return std::string();
    lame_global_flags* lame = lame_init();
    if (!lame) return std::string();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 5);
    // The encoder reserves a first frame for the tag, which is filled in after encoding.
    lame_set_bWriteVbrTag(lame, 1);
    std::string out;
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    // A negative frame count becomes an empty buffer, and the loop does not run.
    std::vector<short> pcm(size_t(frames > 0 ? frames : 0));
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = short(std::lround(Sample(i, rate, frequency, amplitude) * 32767.0));
    // The encoder's worst case: 1.25 bytes a sample plus 7200.
    std::vector<unsigned char> buffer(pcm.size() * 5 / 4 + 7200);
    // Passing nullptr for the right channel suits mono input. Only positive byte counts are
    // appended.
    int n = lame_encode_buffer(lame, pcm.data(), nullptr, frames, buffer.data(), int(buffer.size()));
    if (n > 0) out.append(reinterpret_cast<char*>(buffer.data()), size_t(n));
    // Reusing the buffer is fine because its previous bytes were already copied into out.
    n = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    if (n > 0) out.append(reinterpret_cast<char*>(buffer.data()), size_t(n));
    // The first frame was a placeholder for the tag, which is known only now.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    // Overwrites the reserved first frame in place. Nothing changes if no tag came back or it is
    // longer than the output.
    if (tagSize > 0 && tagSize <= out.size()) out.replace(0, tagSize, reinterpret_cast<char*>(tag), tagSize);
    lame_close(lame);
    return out;
}

}  // namespace kelo_sound
