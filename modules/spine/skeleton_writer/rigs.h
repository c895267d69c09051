#pragma once
// Small skeletons that between them use every posing feature of the format: IK, transform constraints, inherit
// modes, negative scales, skin-required bones and constraints, weighted meshes, linked meshes across skins,
// sequences, path and physics constraints. Tests pose them, the fuzz seeds start from them, and `kelo-skeleton rigs` writes them out.
#include <string>
#include <vector>

namespace spine::writer {

struct Rig {
    std::string name;
    std::string json;   // skeleton file
    std::string atlas;  // atlas text for one page "rigs.png" of 256 x 256
};

// Every rig, in a fixed order. New features add a rig here; every test that walks the table covers it.
std::vector<Rig> Rigs();

// The atlas every rig draws from: 32 x 32 regions "a", "b", "c", and "seq1" to "seq4" (a sequence's frames).
std::string RigAtlas();

}  // namespace spine::writer
