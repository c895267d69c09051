#pragma once
// Path helpers of the audio engine.
#include <string>

class CDUtilities {
public:
    // A non-empty path beginning with "/" as it is; otherwise the resource of that name in the bundle (the
    // context's resource directory: the other components make the folder, the last names the file); the path
    // itself when the bundle has no such file or there is no context.
    static std::string fullPathFromRelativePath(const std::string& path);
};
