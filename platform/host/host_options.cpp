#include "platform/host/host_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool ReadInt64(const char* text, int64_t* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *value = v;
    return true;
}

bool ReadDouble(const char* text, double* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// "WxH", both from 1 to 16384 (what a GL framebuffer can hold).
bool ReadSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string w(text, x), h(x + 1);
    int64_t wv = 0, hv = 0;
    if (!ReadInt64(w.c_str(), &wv) || !ReadInt64(h.c_str(), &hv)) return false;
    if (wv < 1 || hv < 1 || wv > 16384 || hv > 16384) return false;
    *width = int(wv);
    *height = int(hv);
    return true;
}

}  // namespace

const char* HostUsage() {
    return "usage: gamehost [options] [BUNDLE_DIR]\n"
           "  --headless          no window (SDL offscreen video driver, OpenGL ES through Mesa)\n"
           "  --frames N          run N display ticks, then exit\n"
           "  --dt SECONDS        feed this elapsed time per tick instead of the wall clock\n"
           "  --size WxH          screen size in pixels (default 960x640)\n"
           "  --screenshot FILE   write the last drawn frame as PNG when the run ends\n"
           "  --gles1             ask for an OpenGL ES 1.1 context\n"
           "  --input FILE        scripted input events, one a line\n"
           "  --documents DIR     the writable documents directory, made when missing\n"
           "  --verbose           also print the engine's diagnostics (pack building, file loads)\n"
           "Without BUNDLE_DIR the demo game is played.\n";
}

bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error) {
    HostOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        const bool takesValue = arg == "--frames" || arg == "--dt" || arg == "--size" || arg == "--screenshot" ||
                                arg == "--input" || arg == "--documents";
        const char* value = nullptr;
        if (takesValue) {
            if (i + 1 >= argc || !argv[i + 1]) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--gles1") {
            o.gles1 = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--frames") {
            if (!ReadInt64(value, &o.frames) || o.frames < 0) {
                *error = std::string("--frames needs a whole number of ticks, not '") + value + "'";
                return false;
            }
        } else if (arg == "--dt") {
            if (!ReadDouble(value, &o.fixedDelta) || o.fixedDelta < 0.0) {
                *error = std::string("--dt needs a number of seconds of at least 0, not '") + value + "'";
                return false;
            }
        } else if (arg == "--size") {
            if (!ReadSize(value, &o.width, &o.height)) {
                *error = std::string("--size needs WxH with each side from 1 to 16384, not '") + value + "'";
                return false;
            }
        } else if (arg == "--screenshot") {
            o.screenshot = value;
        } else if (arg == "--input") {
            o.inputFile = value;
        } else if (arg == "--documents") {
            o.documents = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option " + arg;
            return false;
        } else if (!o.bundle.empty()) {
            *error = "more than one bundle directory: " + o.bundle + " and " + arg;
            return false;
        } else if (arg.empty()) {
            *error = "empty bundle directory";
            return false;
        } else {
            o.bundle = arg;
        }
        if (takesValue && *value == '\0') {
            *error = "option " + arg + " needs a non-empty value";
            return false;
        }
    }
    *options = o;
    return true;
}
