#include "platform/services/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

extern char** environ;

bool IsOpenableUrl(const std::string& url) {
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return false;
    // RFC 3986: a letter, then letters, digits, '+', '-' or '.', then ':' and something after it.
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size() || !std::isalpha((unsigned char)url[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = url[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool UrlOpener::Open(const std::string& url) {
    if (!IsOpenableUrl(url) || program_.empty()) return false;
    std::string program = program_, argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (failed != 0) {
        std::fprintf(stderr, "gamehost: cannot start the URL opener %s\n", program_.c_str());
        return false;
    }
    reaper_.Post([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    return true;
}
