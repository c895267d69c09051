#pragma once
// gamehost in the background for tests whose games wait on outside work (HTTP, service workers): the run goes on
// until the test sees what it waits for, then SIGTERM ends it the usual way (status 128 + 15).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace kelo_test {

struct BackgroundRunSetup {
    std::vector<std::string> args;           // gamehost's arguments, unquoted
    std::map<std::string, std::string> env;  // set for the host only
    std::function<bool()> ready;             // polled; the run ends once it is true
    double seconds = 60.0;                   // ...or after this long
};

struct BackgroundRun : GameHostRun {
    bool ready = false;        // ready() became true before the time ran out
    bool exitedEarly = false;  // the host ended by itself before that
    double stopSeconds = 0.0;  // from SIGTERM to the host's end
};

BackgroundRun RunGameHostUntil(const TempDir& dir, const BackgroundRunSetup& setup);

}  // namespace kelo_test
