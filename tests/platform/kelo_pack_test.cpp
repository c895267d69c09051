// kelo-pack end to end: what it writes reads back byte for byte, through the tool and through the engine.
#include "platform/package/tiny_file_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::string PackTool() {
    if (const char* dir = std::getenv("KELO_BIN_DIR")) return std::string(dir) + "/kelo-pack";
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kelo-pack").string();
}

// Runs the tool with its output in `out`; returns the exit status.
int RunPackTool(const std::string& args, const std::string& out) {
    const int status = std::system((PackTool() + " " + args + " > '" + out + "' 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Binary(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131) ^ (i >> 7));
    return s;
}

TEST(KeloPack, BuildListCatRoundTrip) {
    ASSERT_TRUE(std::filesystem::exists(PackTool())) << PackTool();
    kelo_test::TempDir dir;
    const struct {
        const char* name;
        std::string contents;
        const char* listed;     // the storage column of "list"
        bool enciphered;        // cat shows "ENCR" + the file
        bool listedEnciphered;  // "list" ends the line with "enciphered" (a file with its own marker is, too)
    } files[] = {
        {"script/main.lua", "print('hello')\n", "zlib", false, false},
        {"media/img/Hero.png", Binary(300000), "zlib", false, false},
        {"notes.txt", "kept plain", "plain", false, false},
        {"secret/keys.json", "{\"key\": \"value\"}", "zlib", true, true},
        {"secret/odd.txt", "thirteen byte", "plain", true, true},
        {"marked.bin", "ENCR" + std::string("already marked!!"), "zlib", false, true},
        {"empty.dat", "", "zlib", false, false},
    };
    for (const auto& f : files) dir.Write(std::string("src/") + f.name, f.contents);
    const std::string pkg = dir.Join("bpk.dat"), out = dir.Join("out");
    ASSERT_EQ(RunPackTool("build " + dir.Join("src") + " " + pkg + " --encrypt 'secret/*' --store '*.txt'", out), 0);

    ASSERT_EQ(RunPackTool("list " + pkg, out), 0);
    const std::string listing = kelo_test::ReadWholeFile(out);
    for (const auto& f : files) {
        const size_t size = f.contents.size() + (f.enciphered ? 4 : 0);
        const std::string start = std::string(f.name) + "\t" + std::to_string(size) + "\t" + f.listed;
        const size_t at = listing.find(start);
        ASSERT_NE(at, std::string::npos) << f.name << "\n" << listing;
        const std::string line = listing.substr(at, listing.find('\n', at) - at);
        const std::string mark = "\tenciphered";
        const bool marked =
            line.size() > mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0;
        EXPECT_EQ(marked, f.listedEnciphered) << line;
    }

    ASSERT_TRUE(MountPackage(pkg.c_str(), 0));
    for (const auto& f : files) {
        const std::string expected = (f.enciphered ? "ENCR" : "") + f.contents;
        ASSERT_EQ(RunPackTool("cat " + pkg + " " + f.name, out), 0) << f.name;
        EXPECT_EQ(kelo_test::ReadWholeFile(out), expected) << f.name;
        uint32_t size = 0;
        void* bytes = ReadPackagedFile(f.name, &size);
        ASSERT_NE(bytes, nullptr) << f.name;
        EXPECT_EQ(std::string(static_cast<char*>(bytes), size), expected) << f.name;
        std::free(bytes);
    }
    UnmountAllPackages();

    // The same tree gives the same package.
    const std::string again = dir.Join("again.dat");
    ASSERT_EQ(RunPackTool("build " + dir.Join("src") + " " + again + " --encrypt 'secret/*' --store '*.txt'", out), 0);
    EXPECT_EQ(kelo_test::ReadWholeFile(again), kelo_test::ReadWholeFile(pkg));
}

TEST(KeloPack, FailuresExitNonZero) {
    kelo_test::TempDir dir;
    dir.Write("src/a.txt", "a");
    dir.Write("src/A.TXT", "clash");
    dir.Write("junk.dat", "not a package at all");
    const std::string out = dir.Join("out");
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"build " + dir.Join("src") + " " + dir.Join("x.dat") + " --store", 2},
        {"build " + dir.Join("missing") + " " + dir.Join("x.dat"), 1},
        {"build " + dir.Join("src") + " " + dir.Join("x.dat"), 1},  // names differing only in letter case
        {"list " + dir.Join("junk.dat"), 1},
        {"list " + dir.Join("missing.dat"), 1},
        {"cat " + dir.Join("junk.dat") + " a.txt", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(RunPackTool(c.args, out), c.status) << c.args;
}

}  // namespace

// Only loadfile skips the cipher marker, so enciphering anything but a script draws a warning naming the entry.
TEST(KeloPack, WarnsWhenEncipheringWhatOnlyScriptsCanRead) {
    kelo_test::TempDir dir;
    dir.Write("src/media/script/main.lua", "trace('x')");
    dir.Write("src/media/image/hero.png", "not really a png");
    const std::string err = dir.Join("err");
    const std::string command = PackTool() + " build " + dir.Join("src") + " " + dir.Join("bpk.dat") +
                                " --encrypt '*' > /dev/null 2> '" + err + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string warnings = kelo_test::ReadWholeFile(err);
    EXPECT_NE(warnings.find("warning: media/image/hero.png is enciphered"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("main.lua"), std::string::npos) << warnings;
}
