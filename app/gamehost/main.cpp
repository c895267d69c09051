// gamehost: plays a game bundle (app.kelo, optional bpk.dat, media/) or, without one, the demo game.
#include "platform/host/game_host.h"
#include "platform/host/heap_policy.h"
#include "platform/host/host_options.h"

#include <cstdio>
#include <string>

#ifndef KELO_DEMO_BUNDLE_DIR
#define KELO_DEMO_BUNDLE_DIR "demo"
#endif

int main(int argc, char** argv) {
    ApplyHostHeapPolicy();
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "gamehost: %s (see gamehost --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HostUsage(), stdout);
        return 0;
    }
    if (options.bundle.empty()) options.bundle = KELO_DEMO_BUNDLE_DIR;
    return RunGameHost(options);
}
