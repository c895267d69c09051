// kelo-movie: builds a movie file from a JSON description, and dumps a movie file as its full description.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/kelo-movie/codec/movie_check.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

const char kUsage[] =
    "usage: kelo-movie build DESCRIPTION.json OUT.kelo\n"
    "       kelo-movie dump IN.kelo\n"
    "       kelo-movie --help\n"
    "build writes the movie file a description (JSON, see docs/movie-format.md) gives; it stops at the first error\n"
    "(a JSON syntax error by line and column, a bad field by its JSON path) and warns about keyframe scripts that do\n"
    "not compile (by scene or symbol, layer and keyframe) and about fields the engine never shows. dump prints a "
    "movie\n"
    "file as its full description, which builds back to the same bytes.\n";

int Usage() {
    std::cerr << kUsage;
    return 2;
}

int Complain(const std::string& file, const std::string& what) {
    std::cerr << "kelo-movie: " << file << ": " << what << "\n";
    return 1;
}

bool ReadWhole(const std::string& file, std::string* bytes, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        *error = "read failed";
        return false;
    }
    *bytes = s.str();
    return true;
}

int Build(const std::string& description_file, const std::string& out_file) {
    std::string text, error;
    if (!ReadWhole(description_file, &text, &error)) return Complain(description_file, error);
    std::vector<uint8_t> movie;
    if (!kelo::movie_tool::BuildMovie(text, &movie, &error)) return Complain(description_file, error);
    std::vector<std::string> warnings;
    if (!kelo::movie_tool::CheckDescription(text, &warnings, &error)) return Complain(description_file, error);
    for (const std::string& warning : warnings)
        std::cerr << "kelo-movie: " << description_file << ": warning: " << warning << "\n";

    const std::filesystem::path out(out_file);
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    if (ec) return Complain(out_file, "cannot create its directory: " + ec.message());
    // Write beside the target and rename, so a failed write never leaves half a movie behind.
    const std::string temp = out_file + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        if (!o) return Complain(temp, std::strerror(errno));
        o.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
        o.close();
        if (!o) {
            std::remove(temp.c_str());
            return Complain(temp, "write failed");
        }
    }
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::remove(temp.c_str());
        return Complain(out_file, ec.message());
    }
    return 0;
}

int Dump(const std::string& movie_file) {
    std::string bytes, error, text;
    if (!ReadWhole(movie_file, &bytes, &error)) return Complain(movie_file, error);
    if (!kelo::movie_tool::DumpMovie(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &text, &error))
        return Complain(movie_file, error);
    std::cout << text;
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    kelo_tool::CheckCommandLine(argc, argv, "kelo-movie", kUsage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
    return Usage();
}
