#pragma once
// Opening a URL: the opener program (xdg-open unless the settings name another) runs with the URL as its one
// argument, never through a shell. A worker waits for it, so no finished opener stays behind as a zombie.
#include <string>

#include "platform/services/service_worker.h"

// True for text of the form scheme ":" rest with no spaces or control characters (so never an option).
bool IsOpenableUrl(const std::string& url);

class UrlOpener {
public:
    explicit UrlOpener(std::string program) : program_(std::move(program)) {}
    ~UrlOpener() { reaper_.Stop(); }

    // False (and nothing runs) for text that is no URL or an opener that cannot start.
    bool Open(const std::string& url);
    // Waits for every opener started so far.
    void Stop() { reaper_.Stop(); }

private:
    std::string program_;
    ServiceWorker reaper_;
};
