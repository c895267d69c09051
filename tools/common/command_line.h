#pragma once
// How every tool reads its command line before anything else: --help or -h anywhere prints the usage on standard
// output and ends with status 0; any other argument that starts with '-' and is neither one of the tool's options nor
// a negative number is refused with the usage on standard error, status 2, so a mistyped option never becomes a file
// name.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace kelo_tool {

inline void CheckCommandLine(int argc, char** argv, const char* tool, const char* usage,
                             std::initializer_list<const char*> options = {}) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-' || a[1] == '\0' || std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.') continue;
        bool known = false;
        for (const char* o : options) known = known || std::strcmp(a, o) == 0;
        if (known) continue;
        std::fprintf(stderr, "%s: unknown option %s\n", tool, a);
        std::fputs(usage, stderr);
        std::exit(2);
    }
}

}  // namespace kelo_tool
