/*
 * Gives the script loader two callbacks over the global package list: one reports whether any
 * package is mounted, and the other reads an entry through ReadPackagedFile.
 */
#include "platform/package/script_package_source.h"

#include "platform/package/tiny_file_system.h"
#include "script/api/player_binding.h"

namespace zelk {

void UsePackagesForScripts() {
    kelo::ScriptPackageSource source;
    source.mounted = [] { return ::HasMountedPackages(); };
    source.read = [](const char* name, uint32_t* size) { return ::ReadPackagedFile(name, size); };
    kelo::SetScriptPackageSource(source);
}

}  // namespace zelk
