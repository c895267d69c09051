#include "platform/package/package_format.h"
#include "platform/package/package_writer.h"
#include "platform/package/tiny_file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes PackageBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Entry {
    std::string name;
    std::string contents;
    bool compress;
};

Bytes BuildImage(const std::vector<Entry>& entries) {
    PackageWriter writer;
    std::string error;
    for (const Entry& e : entries)
        EXPECT_TRUE(writer.Add(e.name, PackageBytes(e.contents), e.compress, &error)) << error;
    Bytes image;
    EXPECT_TRUE(writer.Build(&image, &error)) << error;
    return image;
}

// Pseudo-random bytes that zlib cannot shrink.
std::string Noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return s;
}

// Byte offsets of the entry records of a package image.
std::vector<size_t> RecordOffsets(const Bytes& image) {
    int32_t count;
    std::memcpy(&count, image.data() + 4, 4);
    std::vector<size_t> offsets;
    size_t at = kPackageHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        offsets.push_back(at);
        PackageEntry e;
        std::memcpy(&e, image.data() + at, sizeof e);
        DecryptPackageBytes(&e, sizeof e);
        at += sizeof e + StoredLength(e);
    }
    return offsets;
}

// Rewrites one record through its deciphered form.
void EditRecord(Bytes* image, size_t index, const std::function<void(PackageEntry&)>& edit) {
    const size_t at = RecordOffsets(*image).at(index);
    PackageEntry e;
    std::memcpy(&e, image->data() + at, sizeof e);
    DecryptPackageBytes(&e, sizeof e);
    edit(e);
    EncryptPackageBytes(&e, sizeof e);
    std::memcpy(image->data() + at, &e, sizeof e);
}

class Package : public ::testing::Test {
protected:
    void TearDown() override { UnmountAllPackages(); }

    std::string Save(const std::string& name, const Bytes& image) {
        return dir.Write(name, std::string(image.begin(), image.end()));
    }
    // Contents as ReadPackagedFile returns them, or "<null>".
    static std::string Read(const char* path) {
        uint32_t size = 0;
        void* bytes = ReadPackagedFile(path, &size);
        if (!bytes) return "<null>";
        std::string s(static_cast<char*>(bytes), size);
        std::free(bytes);
        return s;
    }

    kelo_test::TempDir dir;
};

TEST_F(Package, EntriesReadBackExactly) {
    const std::vector<Entry> entries = {
        {"plain.txt", "stored as it is", false},
        {"packed.lua", std::string(5000, 'z') + "tail", true},
        {"secret.bin", "ENCR" + std::string("0123456789abcdef"), false},
        {"secret.zip", "ENCR" + std::string(64, 'q'), true},
        {"ragged.bin", "ENCR" + std::string("twelve bytes"), false},  // partial last block stays plain
        {"tiny", "ENC", false},
        {"empty", "", false},
        {"empty.z", "", true},
        {"big.noise", Noise(700 * 1024, 7), true},  // several 256 KiB chunks, stored larger than it inflates
        {"media/font/font.xml", "<fonts/>", true},
    };
    const Bytes image = BuildImage(entries);
    ASSERT_TRUE(MountPackage(Save("bpk.dat", image).c_str(), 0));
    EXPECT_TRUE(HasMountedPackages());
    for (const Entry& e : entries) EXPECT_EQ(Read(e.name.c_str()), e.contents) << e.name;

    // Names and enciphered contents do not show in the file.
    const std::string raw(image.begin(), image.end());
    EXPECT_EQ(raw.find("plain.txt"), std::string::npos);
    EXPECT_EQ(raw.find("0123456789abcdef"), std::string::npos);
    EXPECT_NE(raw.find("stored as it is"), std::string::npos);
    EXPECT_NE(raw.find("ytes"), std::string::npos);  // the plain tail of "ragged.bin"
}

TEST_F(Package, LookupFoldsCaseSkipsLeadingSlashesAndNewestWins) {
    ASSERT_TRUE(
        MountPackage(Save("old.dat", BuildImage({{"a/Name.txt", "old", false}, {"only-old", "1", true}})).c_str(), 0));
    ASSERT_TRUE(MountPackage(Save("new.dat", BuildImage({{"A/NAME.TXT", "new", true}})).c_str(), 0));
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"a/name.txt", "new"},   {"//A/nAmE.txt", "new"},   {"only-old", "1"}, {"ONLY-OLD", "1"},
        {"a/name.tx", "<null>"}, {"a/name.txtx", "<null>"}, {"", "<null>"},    {"a\\name.txt", "<null>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.path), c.expected) << c.path;
    EXPECT_EQ(Read(nullptr), "<null>");
}

TEST_F(Package, EmptyPackageAndMountOffset) {
    ASSERT_TRUE(MountPackage(Save("empty.dat", BuildImage({})).c_str(), 0));
    EXPECT_EQ(Read("anything"), "<null>");

    Bytes shifted(100, 0xEE);
    const Bytes image = BuildImage({{"inner.txt", "found at offset", true}, {"raw.txt", "raw at offset", false}});
    shifted.insert(shifted.end(), image.begin(), image.end());
    const std::string path = Save("shifted.dat", shifted);
    EXPECT_FALSE(MountPackage(path.c_str(), -1));
    ASSERT_TRUE(MountPackage(path.c_str(), 100));
    EXPECT_EQ(Read("inner.txt"), "found at offset");
    EXPECT_EQ(Read("raw.txt"), "raw at offset");
}

TEST_F(Package, NullPathReloadsListsOnly) {
    int reloads = 0;
    SetPackageListReloader([&] { ++reloads; });
    EXPECT_TRUE(MountPackage(nullptr, 0));
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(HasMountedPackages());
    SetPackageListReloader(nullptr);
    EXPECT_FALSE(MountPackage(dir.Join("missing.dat").c_str(), 0));
    EXPECT_FALSE(HasMountedPackages());
}

TEST_F(Package, DamagedDirectoriesAreRejected) {
    const Bytes good = BuildImage({{"one.txt", "first entry", false}, {"two.txt", std::string(300, 't'), true}});
    const size_t second = RecordOffsets(good).at(1);
    auto truncated = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    auto withCount = [&](int32_t count) {
        Bytes b = good;
        std::memcpy(b.data() + 4, &count, 4);
        return b;
    };
    auto edited = [&](size_t index, std::function<void(PackageEntry&)> edit) {
        Bytes b = good;
        EditRecord(&b, index, edit);
        return b;
    };
    const struct {
        const char* what;
        Bytes image;
    } cases[] = {
        {"empty file", {}},
        {"short header", truncated(7)},
        {"short record", truncated(8 + 50)},
        {"stored bytes cut", truncated(second - 1)},
        {"last entry cut", truncated(good.size() - 1)},
        {"negative count", withCount(-1)},
        {"count beyond the file", withCount(3)},
        {"huge count", withCount(0x7FFFFFFF)},
        {"size past the file", edited(0, [](PackageEntry& e) { e.size = 0xFFFFFF00u; })},
        {"data offset past the file", edited(0, [&](PackageEntry& e) { e.dataOffset = uint32_t(good.size()); })},
        {"stored size past the file", edited(1, [](PackageEntry& e) { e.storedSize = 0x10000000u; })},
        {"impossible inflate ratio", edited(1, [](PackageEntry& e) { e.size = e.storedSize * 2000u; })},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(MountPackage(Save("bad.dat", c.image).c_str(), 0)) << c.what;
        EXPECT_FALSE(HasMountedPackages()) << c.what;
    }
    EXPECT_FALSE(MountPackage(Save("offset.dat", good).c_str(), int64_t(good.size()) - 4));
    EXPECT_TRUE(MountPackage(Save("good.dat", good).c_str(), 0));
}

TEST_F(Package, BadEntryContentsReadAsNull) {
    const Bytes good = BuildImage({{"a.z", std::string(1000, 'a'), true}, {"b.txt", "bbbb", false}});
    const size_t first = RecordOffsets(good).at(0);
    auto edited = [&](size_t index, std::function<void(PackageEntry&)> edit, Bytes b) {
        EditRecord(&b, index, edit);
        return b;
    };
    const Bytes lone = BuildImage({{"a.z", std::string(1000, 'a'), true}});
    Bytes corrupt = good;
    corrupt[first + sizeof(PackageEntry) + 6] ^= 0x5A;  // inside the deflate data
    const struct {
        const char* what;
        Bytes image;
        const char* name;
    } cases[] = {
        {"corrupt stream", corrupt, "a.z"},
        {"inflates to more than its size",
         edited(
             0, [](PackageEntry& e) { e.size = 999; }, good),
         "a.z"},
        {"inflates to less than its size",
         edited(
             0, [](PackageEntry& e) { e.size = 1001; }, good),
         "a.z"},
        {"stream cut short",
         edited(
             0, [](PackageEntry& e) { e.storedSize -= 5; }, lone),
         "a.z"},
    };
    for (const auto& c : cases) {
        UnmountAllPackages();
        ASSERT_TRUE(MountPackage(Save("bad.dat", c.image).c_str(), 0)) << c.what;
        EXPECT_EQ(Read(c.name), "<null>") << c.what;
    }
    // The file shrinks after the mount: the short read is a failed read.
    UnmountAllPackages();
    ASSERT_TRUE(MountPackage(Save("shrinks.dat", good).c_str(), 0));
    Save("shrinks.dat", Bytes(good.begin(), good.end() - 2));
    EXPECT_EQ(Read("b.txt"), "<null>");
    EXPECT_EQ(Read("a.z"), std::string(1000, 'a'));
}

TEST_F(Package, NamesEndWithinTheirRecord) {
    Bytes image = BuildImage({{"short", "x", false}});
    EditRecord(&image, 0, [](PackageEntry& e) { std::memset(e.name, 'n', sizeof e.name); });
    ASSERT_TRUE(MountPackage(Save("names.dat", image).c_str(), 0));
    TinyFileSystem fs;
    ASSERT_TRUE(fs.Open(dir.Join("names.dat").c_str(), 0));
    EXPECT_EQ(std::string(fs.Entries().at(0).name), std::string(kPackageNameSize - 1, 'n'));
    EXPECT_EQ(Read(std::string(kPackageNameSize - 1, 'n').c_str()), "x");
    EXPECT_EQ(Read(std::string(kPackageNameSize, 'n').c_str()), "<null>");
    EXPECT_EQ(Read(std::string(5000, 'n').c_str()), "<null>");
}

TEST(PackageNames, OrderFoldsCaseAndSignsBytes) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0}, {"abc", "abd", -1}, {"ab", "abc", -1}, {"ab", "ab\x80", -1},
        {"\x80", "a", -1}, {"Z", "a", 1},      {"[", "a", -1},    {"_", "A", -1},
    };
    for (const auto& c : cases) {
        const int r = ComparePackageNames(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(PackageWriter, RefusesNamesTheReaderCannotFind) {
    PackageWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Add("dir/File.txt", PackageBytes("1"), false, &error));
    for (const std::string& name :
         {std::string(), std::string(80, 'x'), std::string("/abs"), std::string("a\\b"), std::string("DIR/file.TXT")}) {
        EXPECT_FALSE(writer.Add(name, PackageBytes("2"), false, &error)) << name;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(writer.Add(std::string(79, 'x'), PackageBytes("3"), true, &error));
}

TEST(InflateFileRange, ResultCodes) {
    kelo_test::TempDir dir;
    const Bytes image = BuildImage({{"z", std::string(4096, 'k'), true}});
    PackageEntry e;
    std::memcpy(&e, image.data() + kPackageHeaderSize, sizeof e);
    DecryptPackageBytes(&e, sizeof e);
    const std::string path = dir.Write("z.dat", std::string(image.begin(), image.end()));
    const struct {
        uint32_t stored, size;
        int expected;
    } cases[] = {
        {e.storedSize, 4096, kInflateOk},
        {e.storedSize, 4095, kInflateReadError},
        {e.storedSize, 4097, kInflateDataError},
        {e.storedSize - 1, 4096, kInflateDataError},
        {e.storedSize + 1000, 4096, kInflateReadError},  // the file ends first
    };
    for (const auto& c : cases) {
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::fseek(f, long(e.dataOffset), SEEK_SET);
        std::vector<uint8_t> out(c.size);
        EXPECT_EQ(InflateFileRange(f, c.stored, out.data(), c.size), c.expected) << c.stored << "/" << c.size;
        std::fclose(f);
    }
}

}  // namespace
