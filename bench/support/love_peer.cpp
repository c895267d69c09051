#include "bench/support/love_peer.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kelo_bench {
namespace {

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string file = (end > start ? dirs.substr(start, end - start) : ".") + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a command, returning its output (standard error included) and whether it exited 0.
bool Capture(const std::string& command, std::string* output) {
    output->clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    return pclose(pipe) == 0;
}

bool ReadField(const std::string& output, const char* key, double* value) {
    const size_t at = output.find(key);
    return at != std::string::npos && std::sscanf(output.c_str() + at + std::strlen(key), "%lf", value) == 1;
}

bool ReadFigures(const std::string& output, FrameFigures* figures) {
    if (!ReadField(output, "wall_ms_per_frame=", &figures->wallMs)) return false;
    if (!ReadField(output, "cpu_ms_per_frame=", &figures->cpuMs)) return false;
    ReadField(output, "drawcalls=", &figures->drawCalls);
    return true;
}

// The first CPU the calling thread may run on, or -1 when its set cannot be read.
int FirstAllowedCpu(cpu_set_t* allowed) {
    CPU_ZERO(allowed);
    if (sched_getaffinity(0, sizeof *allowed, allowed) != 0) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, allowed)) return cpu;
    }
    return -1;
}

}  // namespace

bool RunBoth(benchmark::State& state, const std::string& gamehost, const std::string& love, FrameFigures figures[2]) {
    const bool loveFirst = state.iterations() % 2 == 1;
    for (int k = 0; k < 2; ++k) {
        const bool isLove = (k == 0) == loveFirst;
        std::string output;
        if (!Capture(isLove ? love : gamehost, &output) || !ReadFigures(output, &figures[isLove ? 1 : 0])) {
            const std::string first = output.substr(0, output.find('\n'));
            state.SkipWithError(((isLove ? "love failed: " : "gamehost failed: ") + first).c_str());
            return false;
        }
    }
    return true;
}

const char* MissingLovePeer(const std::string& peerDir) {
    if (!OnPath("love")) return "love (Debian package love)";
    if (!OnPath("xvfb-run")) return "xvfb-run (Debian package xvfb)";
    if (!std::filesystem::exists(peerDir + "/main.lua")) return "the peer game's main.lua";
    return nullptr;
}

std::string OneCpuPrefix() {
    cpu_set_t allowed;
    const int cpu = FirstAllowedCpu(&allowed);
    return cpu < 0 ? "" : "taskset -c " + std::to_string(cpu) + " ";
}

OnOneCpu::OnOneCpu() {
    const int cpu = FirstAllowedCpu(&saved_);
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

OnOneCpu::~OnOneCpu() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace kelo_bench
