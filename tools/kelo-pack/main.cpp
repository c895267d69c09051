// kelo-pack: writes and reads resource packages ("bpk.dat") with the engine's own package code.
//
//   kelo-pack build DIR OUT.dat [--encrypt GLOB]... [--store GLOB]...
//   kelo-pack list PKG
//   kelo-pack cat PKG NAME
//
// build packs every regular file under DIR, named by its path relative to DIR with "/" separators. Entries are
// zlib streams unless --store matches them; --encrypt makes the entry "ENCR" followed by the file, enciphered with
// the build's package key. A file that already begins with "ENCR" is enciphered after its own marker either way,
// since the reader deciphers every such entry. Globs are shell patterns matched against the relative path ("*"
// crosses "/"). Only scripts read through loadfile skip the marker; every other reader sees it as part of the file,
// so enciphering any other entry draws a warning. list prints name, size and storage of every entry, and
// "enciphered" after those that are. cat writes an entry, as the engine reads it, to standard output.
#include "platform/package/package_format.h"
#include "platform/package/package_writer.h"
#include "platform/package/tiny_file_system.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: kelo-pack build DIR OUT.dat [--encrypt GLOB]... [--store GLOB]...\n"
    "       kelo-pack list PKG\n"
    "       kelo-pack cat PKG NAME\n"
    "build packs every file under DIR (the game's bundle folder, the one holding media/) as an entry named by its\n"
    "path below DIR, such as media/script/main.lua; --encrypt enciphers and --store leaves uncompressed the entries\n"
    "whose names match GLOB. list prints a package's entries (name, size, storage, and \"enciphered\" for those that\n"
    "are); cat writes one entry to standard output.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kelo-pack: %s\n", message.c_str());
    return 1;
}

bool Matches(const std::vector<std::string>& globs, const std::string& name) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& g) { return fnmatch(g.c_str(), name.c_str(), 0) == 0; });
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Build(int argc, char** argv) {
    if (argc < 4) return Usage();
    const fs::path root = argv[2];
    const std::string out = argv[3];
    std::vector<std::string> encrypt, store;
    for (int i = 4; i < argc; i += 2) {
        if (i + 1 >= argc) return Usage();
        if (std::strcmp(argv[i], "--encrypt") == 0)
            encrypt.push_back(argv[i + 1]);
        else if (std::strcmp(argv[i], "--store") == 0)
            store.push_back(argv[i + 1]);
        else
            return Usage();
    }
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return Fail(root.string() + ": not a directory");

    std::vector<fs::path> files;
    const fs::path outPath = fs::weakly_canonical(out, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        if (fs::weakly_canonical(it->path(), ec) == outPath) continue;  // the package being written
        files.push_back(it->path());
    }
    if (ec) return Fail(root.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());

    PackageWriter writer;
    std::string error;
    for (const fs::path& file : files) {
        const std::string name = file.lexically_relative(root).generic_string();
        std::vector<uint8_t> contents;
        if (!ReadFile(file, &contents)) return Fail(file.string() + ": cannot read");
        const bool marked = contents.size() >= sizeof kPackageCipherMarker &&
                            std::memcmp(contents.data(), kPackageCipherMarker, sizeof kPackageCipherMarker) == 0;
        if (Matches(encrypt, name) && !marked) {
            contents.insert(contents.begin(), std::begin(kPackageCipherMarker), std::end(kPackageCipherMarker));
            if (file.extension() != ".lua")
                std::fprintf(stderr,
                             "kelo-pack: warning: %s is enciphered, but only scripts loaded with loadfile can be read "
                             "enciphered; the engine will not decode it\n",
                             name.c_str());
        }
        if (!writer.Add(name, std::move(contents), !Matches(store, name), &error)) return Fail(error);
    }
    if (!writer.WriteFile(out, &error)) return Fail(error);
    return 0;
}

// An enciphered entry reads back (deciphered) behind its marker; the marker itself is inside the compressed stream,
// so the entry is read whole to see it.
bool IsEnciphered(const char* name) {
    uint32_t size = 0;
    void* bytes = ReadPackagedFile(name, &size);
    const bool marked = bytes && size >= sizeof kPackageCipherMarker &&
                        std::memcmp(bytes, kPackageCipherMarker, sizeof kPackageCipherMarker) == 0;
    std::free(bytes);
    return marked;
}

int List(int argc, char** argv) {
    if (argc != 3) return Usage();
    TinyFileSystem package;
    if (!package.Open(argv[2], 0) || !MountPackage(argv[2], 0))
        return Fail(std::string(argv[2]) + ": not a readable package");
    for (const PackageEntry& e : package.Entries()) {
        const char* enciphered = IsEnciphered(e.name) ? "\tenciphered" : "";
        if (e.storedSize)
            std::printf("%s\t%u\tzlib %u%s\n", e.name, e.size, e.storedSize, enciphered);
        else
            std::printf("%s\t%u\tplain%s\n", e.name, e.size, enciphered);
    }
    UnmountAllPackages();
    return 0;
}

int Cat(int argc, char** argv) {
    if (argc != 4) return Usage();
    if (!MountPackage(argv[2], 0)) return Fail(std::string(argv[2]) + ": not a readable package");
    uint32_t size = 0;
    void* bytes = ReadPackagedFile(argv[3], &size);
    UnmountAllPackages();
    if (!bytes) return Fail(std::string(argv[3]) + ": no such entry, or it cannot be read");
    const bool ok = std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0;
    std::free(bytes);
    return ok ? 0 : Fail("cannot write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
    kelo_tool::CheckCommandLine(argc, argv, "kelo-pack", kUsage, {"--encrypt", "--store"});
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "build") return Build(argc, argv);
    if (command == "list") return List(argc, argv);
    if (command == "cat") return Cat(argc, argv);
    return Usage();
}
