#include "platform/host/my_player.h"

#include <cstdio>

// The native services (HTTP, Game Center, rewarded video, vibration, URLs) join this bridge as they land; until then
// a script that asks for one learns nothing back, and the run says so on standard error.
void HalvornPlayer::OnCommand(const std::vector<std::string>& command) {
    if (command.empty()) {
        std::fprintf(stderr, "gamehost: an empty native command was ignored\n");
        return;
    }
    std::fprintf(stderr, "gamehost: native command \"%s\" (%zu argument%s) is not available here; ignored\n",
                 command[0].c_str(), command.size() - 1, command.size() == 2 ? "" : "s");
}
