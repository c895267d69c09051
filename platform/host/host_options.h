#pragma once
// The gamehost command line: `gamehost [options] [BUNDLE_DIR]`.
#include <cstdint>
#include <string>

struct HostOptions {
    bool headless = false;     // SDL's offscreen video driver, real OpenGL ES through Mesa
    int64_t frames = -1;       // display ticks to run; < 0 = until the window closes
    double fixedDelta = -1.0;  // seconds fed per tick; < 0 = the wall clock
    int width = 960, height = 640;
    bool gles1 = false;
    std::string screenshot;  // PNG of the last drawn frame, written when the run ends
    std::string inputFile;   // scripted input
    std::string documents;   // writable documents directory; empty = the context's default
    std::string bundle;      // empty = the demo game the build produced
    bool verbose = false;    // the engine's diagnostics (pack building, file loads) on standard error
    bool help = false;
};

// False with a one-line reason for an unknown option, a missing or malformed value, or a second bundle.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error);

const char* HostUsage();
