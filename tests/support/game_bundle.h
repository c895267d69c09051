#pragma once
// Game bundles for end-to-end tests: a movie description built into app.kelo by kelo-movie plus script files, and
// whole gamehost runs of them with their standard output split into lines.
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kelo_test {

// KELO_BIN_DIR, else the folder of the running test executable.
std::string BinDir();

// Writes `name`/movie.json and the files (paths relative to the bundle), then builds `name`/app.kelo with
// kelo-movie. False (with the tool's complaint in `error`) when the build fails.
bool MakeGameBundle(const TempDir& dir, const std::string& name, const std::string& movieJson,
                    const std::map<std::string, std::string>& files, std::string* error);

struct GameHostRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> lines;  // non-empty lines of `out`
};

// Runs gamehost with the arguments (quoted by the caller) under the dummy audio drivers; `env` (NAME=value words,
// quoted by the caller, ending with a space) is set for the host only.
GameHostRun RunGameHost(const TempDir& dir, const std::string& args, const std::string& env = "");

// The non-empty lines of text, in order.
std::vector<std::string> NonEmptyLines(const std::string& text);

// How many of the lines are exactly text.
size_t CountLines(const std::vector<std::string>& lines, const std::string& text);

// The lines that start with `prefix`, in order.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

}  // namespace kelo_test
