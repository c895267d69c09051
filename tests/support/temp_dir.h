#pragma once
// A scratch directory for one test, removed with everything in it when the object goes.
#include <cstdint>
#include <string>
#include <vector>

namespace kelo_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string Join(const std::string& relative) const;
    // Writes a file (creating missing parent folders) and returns its full path.
    std::string Write(const std::string& relative, const std::string& contents) const;

private:
    std::string path_;
};

std::string ReadWholeFile(const std::string& path);
std::string ToString(const std::vector<uint8_t>& bytes);

}  // namespace kelo_test
