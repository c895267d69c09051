#pragma once
// Test sounds come from the sound tool's writer; tests play them on OpenAL Soft's null device.
#include <cstdlib>

#include "tools/kelo-sound/codec/sound_writer.h"

namespace kelo_test {

using kelo_sound::ToneMp3;
using kelo_sound::ToneOgg;
using kelo_sound::TonePcm;
using kelo_sound::ToneWave;
using kelo_sound::WaveChunk;
using kelo_sound::WaveFile;
using kelo_sound::WaveFormatBody;
using kelo_sound::WaveRiff;

// Before the first device opens: OpenAL Soft's null output unless the environment names another (ctest's
// per-test environment does not reach the tests that GoogleTest discovery registers).
inline void UseNullAudioDriver() { setenv("ALSOFT_DRIVERS", "null", 0); }

}  // namespace kelo_test
