#include "platform/media/cd_utilities.h"

#include <sys/stat.h>

#include "engine/context.h"

std::string CDUtilities::fullPathFromRelativePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    kelo::IContext* context = kelo::GetContext();
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!context || file.empty()) return path;
    std::string full = context->GetResourcePath();
    if (slash != std::string::npos) full += "/" + path.substr(0, slash);
    full += "/" + file;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return path;
    return full;
}
