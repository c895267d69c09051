#pragma once
// Connects the scripts' loadfile to the mounted resource packages.

namespace zelk {

// Installs the package reader as loadfile's package source (the host calls it once at start).
void UsePackagesForScripts();

}  // namespace zelk
