/*
 * Starts gamehost with fork and execve, sending its standard output and error to files in dir. It
 * then polls until the host exits, setup.ready returns true or setup.seconds pass. A host still
 * running then gets SIGTERM, and SIGKILL if it has not ended 60 seconds later. The result is
 * filled in like RunGameHost's, plus whether ready fired, whether the host ended by itself and how
 * long stopping took.
 */
#include "tests/support/gamehost_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace kelo_test {

BackgroundRun RunGameHostUntil(const TempDir& dir, const BackgroundRunSetup& setup) {
    const std::string host = BinDir() + "/gamehost";
    const std::string out = dir.Join("host.stdout"), err = dir.Join("host.stderr");
    std::vector<std::string> args = {host};
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    std::vector<char*> argv;
    // argv points into args, so args must stay alive and unchanged until execve.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Everything the child needs is made before fork: the test's own threads (servers) may hold the allocator's
    // lock at that moment, so the child only calls async-signal-safe functions.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["SDL_AUDIODRIVER"] = "dummy";
    env["ALSOFT_DRIVERS"] = "null";
    // Loopback servers are reached directly, whatever proxy the machine has.
    env["NO_PROXY"] = env["no_proxy"] = "127.0.0.1,localhost";
    // Entries from setup.env are applied last and override the inherited environment as well as
    // the audio and proxy settings above.
    for (const auto& e : setup.env) env[e.first] = e.second;
    std::vector<std::string> envText;
    for (const auto& e : env) envText.push_back(e.first + "=" + e.second);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // O_CLOEXEC keeps these descriptors out of other children; dup2 clears the flag on the copies
    // at 1 and 2, so the host still writes there.
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    BackgroundRun run;
    const pid_t pid = fork();
    if (pid < 0) {
        close(outFd);
        close(errFd);
        return run;
    }
    if (pid == 0) {
        // A failed open, dup2 or execve ends the child with 127 through _exit, which skips atexit
        // handlers and the parent's buffered output.
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
        execve(host.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    int status = 0;
    bool exited = false;
    auto reaped = [&] {
        // waitpid with WNOHANG is called until it reaps once; exited then latches so the child is
        // never waited for twice.
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(setup.seconds);
    while (!reaped()) {
        if (setup.ready && setup.ready()) {
            run.ready = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitedEarly = exited;
    if (!exited) {
        const auto stopAt = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        const auto hardStop = stopAt + std::chrono::seconds(60);
        while (!reaped() && std::chrono::steady_clock::now() < hardStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        run.stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count();
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWholeFile(out);
    run.err = ReadWholeFile(err);
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) run.lines.push_back(line);
    return run;
}

}  // namespace kelo_test
