/*
 * Runs the project's command-line tools through the shell. MakeGameBundle writes a bundle folder
 * and builds app.kelo with kelo-movie. RunGameHost runs gamehost to completion with its output
 * redirected to files in dir, and the line helpers split and filter that output.
 */
#include "tests/support/game_bundle.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kelo_test {

std::string BinDir() {
    if (const char* dir = std::getenv("KELO_BIN_DIR")) return dir;
    // Falls back to the folder of the test binary, read through /proc/self/exe, which exists on
    // Linux.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

bool MakeGameBundle(const TempDir& dir, const std::string& name, const std::string& movieJson,
                    const std::map<std::string, std::string>& files, std::string* error) {
    dir.Write(name + "/movie.json", movieJson);
    for (const auto& file : files) dir.Write(name + "/" + file.first, file.second);
    const std::string log = dir.Join(name + ".build.log");
    const std::string command = BinDir() + "/kelo-movie build '" + dir.Join(name + "/movie.json") + "' '" +
                                dir.Join(name + "/app.kelo") + "' > '" + log + "' 2>&1";
    // Both standard streams of the build go to the log, so on failure error holds the tool's whole
    // output.
    if (std::system(command.c_str()) == 0) return true;
    if (error) *error = ReadWholeFile(log);
    return false;
}

GameHostRun RunGameHost(const TempDir& dir, const std::string& args, const std::string& env) {
    const std::string out = dir.Join("host.stdout"), err = dir.Join("host.stderr");
    const std::string command = "SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null " + env + "'" + BinDir() + "/gamehost' " +
                                args + " > '" + out + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    GameHostRun run;
    // std::system's status is decoded with the waitpid macros; a host ended by a signal reports -1
    // instead of an exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWholeFile(out);
    run.err = ReadWholeFile(err);
    run.lines = NonEmptyLines(run.out);
    return run;
}

std::vector<std::string> NonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    return size_t(std::count(lines.begin(), lines.end(), text));
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0) kept.push_back(line);
    return kept;
}

}  // namespace kelo_test
