/*
 * MyFile is checked for three things. First, ResolvePath maps a script path to a disk path under
 * the resource root and to a package key. Second, Open looks in mounted packages before the disk.
 * Third, an opened file is an in-memory copy whose bytes a movie can keep. The fixture mounts one
 * package whose entry shadows a disk file, and TearDown unmounts all packages, because mounts are
 * global.
 */
#include "platform/package/my_file.h"
#include "platform/package/package_writer.h"
#include "platform/package/tiny_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/movie_data.h"
#include "tests/support/loaded_movie_text.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(MyFilePath, Resolution) {
    const std::string r = "/game/res";
    // The cases show these rules. Backslashes become slashes. A leading "./" or a single "\" is
    // dropped. A path under the root loses the root in the package key. A letter drive or a
    // doubled backslash stays absolute. "1:" is not a drive, so it is joined under the root.
    // "/game/resources/x" shares the root's prefix but is not under it.
    const struct {
        const char* path;
        const char* file;  // null: refused
        const char* package;
    } cases[] = {
        {"data/a.txt", "/game/res/data/a.txt", "data/a.txt"},
        {"./data/a.txt", "/game/res/data/a.txt", "data/a.txt"},
        {"/game/res/data/a.txt", "/game/res/data/a.txt", "data/a.txt"},
        {"/game/res\\\\data\\a.txt", "/game/res//data/a.txt", "data/a.txt"},
        {"data\\a.txt", "/game/res/data/a.txt", "data/a.txt"},
        {"\\\\data", "//data", "//data"},  // two backslashes: a network path
        {"\\data\\a.txt", "/game/res/data/a.txt", "data/a.txt"},
        {"C:\\dir\\f.txt", "C:/dir/f.txt", "C:/dir/f.txt"},
        {"z:/dir", "z:/dir", "z:/dir"},
        {"1:/dir", "/game/res/1:/dir", "1:/dir"},
        {"/tmp/doc.json", "/tmp/doc.json", "/tmp/doc.json"},
        {"/game/resources/x", "/game/resources/x", "/game/resources/x"},  // not under R: another folder
    };
    for (const auto& c : cases) {
        std::string file, package;
        const bool ok = MyFile::ResolvePath(c.path, r, &file, &package);
        // Every case here is expected to resolve.
        ASSERT_EQ(ok, c.file != nullptr) << c.path;
        if (!ok) continue;
        EXPECT_EQ(file, c.file) << c.path;
        EXPECT_EQ(package, c.package) << c.path;
    }
}

TEST(MyFilePath, ComposedPathsStayBelow512Bytes) {
    const std::string r = "/r";  // composed: "/r/" + path
    std::string file, package;
    // The composed path is "/r/" plus the input. An input of kMaxPath - 4 bytes gives 3 + kMaxPath
    // - 4 = kMaxPath - 1 bytes, which still fits. One byte more is refused.
    EXPECT_TRUE(MyFile::ResolvePath(std::string(MyFile::kMaxPath - 4, 'p').c_str(), r, &file, &package));
    EXPECT_EQ(file.size(), MyFile::kMaxPath - 1);
    EXPECT_FALSE(MyFile::ResolvePath(std::string(MyFile::kMaxPath - 3, 'p').c_str(), r, &file, &package));
    // An absolute path that is too long, and a null path, are also refused.
    EXPECT_FALSE(MyFile::ResolvePath(("/" + std::string(5000, 'p')).c_str(), r, &file, &package));
    EXPECT_FALSE(MyFile::ResolvePath(nullptr, r, &file, &package));
}

class MyFileOpen : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("data/a.txt", "from disk");
        dir.Write("disk-only.txt", "only on disk");
        PackageWriter writer;
        std::string error;
        // The disk and the package hold different text under "data/a.txt", so the text read shows
        // which source won. The drive entry exists only in the package.
        ASSERT_TRUE(writer.Add("data/a.txt", FileBytes("from package"), true, &error));
        ASSERT_TRUE(writer.Add("C:/dir/f.txt", FileBytes("drive entry"), false, &error));
        ASSERT_TRUE(writer.WriteFile(dir.Join("bpk.dat"), &error)) << error;
        ASSERT_TRUE(MountPackage(dir.Join("bpk.dat").c_str(), 0));
    }
    void TearDown() override { UnmountAllPackages(); }

    kelo_test::TempDir dir;
};

TEST_F(MyFileOpen, PackagesWinThenDisk) {
    const struct {
        std::string path;
        // Further cases show that package lookup ignores case ("DATA/A.TXT"), that a folder cannot
        // be opened, and that a 600-byte path is refused.
        const char* expected;  // null: the open fails
    } cases[] = {
        {"data/a.txt", "from package"},
        {"./data/a.txt", "from package"},
        {dir.path() + "/data/a.txt", "from package"},
        {"data\\a.txt", "from package"},
        {"DATA/A.TXT", "from package"},
        {"C:\\dir\\f.txt", "drive entry"},
        {"disk-only.txt", "only on disk"},
        {dir.path() + "/disk-only.txt", "only on disk"},
        {"missing.txt", nullptr},
        {"data", nullptr},  // a folder
        {std::string(600, 'x'), nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<MyFile> file(new MyFile);
        const bool ok = file->Open(c.path.c_str(), dir.path());
        ASSERT_EQ(ok, c.expected != nullptr) << c.path;
        if (!ok) continue;
        std::string contents(size_t(file->GetSize()), '\0');
        // Reading asks for 10 bytes more than the size but returns only the size, so reads stop at
        // the end of the file.
        EXPECT_EQ(file->Read(contents.data(), uint32_t(contents.size() + 10)), contents.size());
        EXPECT_EQ(contents, c.expected) << c.path;
    }
}

TEST_F(MyFileOpen, NewFileIsEmptyAndWritesStayInMemory) {
    MyFile fresh;
    // A MyFile that was never opened has no bytes: size 0, position 0, and reads return 0.
    EXPECT_EQ(fresh.GetSize(), 0);
    EXPECT_EQ(fresh.Position(), 0u);
    char c;
    EXPECT_EQ(fresh.Read(&c, 1), 0u);

    MyFile file;
    ASSERT_TRUE(file.Open("disk-only.txt", dir.path()));
    EXPECT_EQ(file.Write("ONLY", 4), 4u);
    // The disk file is unchanged after the write. Reading back "ONLY on disk" shows that the write
    // replaced the first four bytes in memory without truncating the rest.
    EXPECT_EQ(kelo_test::ReadWholeFile(dir.Join("disk-only.txt")), "only on disk");
    file.Seek(0, zelk::kSeekSet);
    char line[32];
    EXPECT_STREQ(file.ReadLine(line, sizeof line), "ONLY on disk");
}

// Readers take a MyFile's bytes in place (the movie reader does), never a buffer whose Read may change them.
TEST_F(MyFileOpen, ReadersMayTakeItsBytesInPlace) {
    // Overriding Read is enough for PlainBuffer to refuse this buffer.
    struct OwnReads : zelk::CFileBuffer {  // a subclass with a Read of its own
        uint32_t Read(void* dst, uint32_t count) override { return CFileBuffer::Read(dst, count); }
    };
    MyFile file;
    ASSERT_TRUE(file.Open("disk-only.txt", dir.path()));
    zelk::CFileBuffer plain;
    OwnReads own;
    // PlainBuffer returns the same pointer for a MyFile and for a plain CFileBuffer.
    EXPECT_EQ(zelk::PlainBuffer(&file), &file);
    EXPECT_EQ(zelk::PlainBuffer(&plain), &plain);
    EXPECT_EQ(zelk::PlainBuffer(&own), nullptr);
}

// A movie keeps the bytes of the MyFile it was read from, from disk or from a package: it loads the same values as
// from any other file, and outlives the file; the file still reads on past the movie.
TEST_F(MyFileOpen, AMovieKeepsItsBytes) {
    kelo::TestContext context;
    kelo::ScopedContext scope(&context);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kelo::movie_tool::BuildMovie(R"j({"scenes": [{"layers": [{"keyframes": [{"script": "odd",
        "elements": [{"type": "label", "text": "abc"}, {"type": "circle", "radius": 2},
        {"type": "polyline", "points": [[0, 0], [1, 2]]}]}]}]}]})j",
                                             &bytes, &error))
        << error;
    // The reference comes from a MemoryFile, so it does not depend on MyFile at all.
    kelo::MemoryFile other(bytes);
    kelo::MovieData reference;
    ASSERT_TRUE(kelo::LoadMovieData(&other, &reference, 0));
    // Four tail bytes follow the movie. After loading, the file must sit just past the movie's
    // bytes, where reading 4 gives "tail".
    std::vector<uint8_t> withTail = bytes;
    withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
    dir.Write("movie.kelo", std::string(withTail.begin(), withTail.end()));
    PackageWriter writer;
    ASSERT_TRUE(writer.Add("packed.kelo", withTail, true, &error));
    ASSERT_TRUE(writer.WriteFile(dir.Join("movies.dat"), &error)) << error;
    ASSERT_TRUE(MountPackage(dir.Join("movies.dat").c_str(), 0));
    for (const char* name : {"movie.kelo", "packed.kelo"}) {
        SCOPED_TRACE(name);
        auto file = std::make_unique<MyFile>();
        ASSERT_TRUE(file->Open(name, dir.path()));
        kelo::MovieData movie;
        ASSERT_TRUE(kelo::LoadMovieData(file.get(), &movie, 0));
        // The array is zero-filled, so the fifth byte ends the string for EXPECT_STREQ.
        char tail[5] = {};
        EXPECT_EQ(file->Read(tail, 4), 4u);
        EXPECT_STREQ(tail, "tail");
        // The file is destroyed before the comparison, so the loaded movie must not depend on the
        // file's bytes staying alive.
        file.reset();
        EXPECT_EQ(kelo::LoadedMovieText(movie), kelo::LoadedMovieText(reference));
    }
}

}  // namespace
