#pragma once
// Texture packs: atlases described by JSON files. A pack is a list of records, one per atlas, each with the frames
// cut from it. Pack description: {"dict": [{"frames": [{"fileName": s, "frame": [x, y, w, h],
// "sourceColorRect": [x, y, w, h], "sourceSize": [w, h]}, ...], "metadata": {"textureFileName": s, "size": [w, h]}},
// ...]}; numbers integers or reals.

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/engine_alloc.h"

// Where a frame lies in its atlas and how it sits in the untrimmed image; all in texels.
struct PackFrameGeometry {
    float frameX = 0.0f, frameY = 0.0f, frameW = 0.0f, frameH = 0.0f;  // region in the atlas
    float trimX = 0.0f, trimY = 0.0f, trimW = 0.0f, trimH = 0.0f;      // sourceColorRect
    float sourceWidth = 0.0f, sourceHeight = 0.0f;                     // sourceSize (untrimmed)
    float atlasWidth = 0.0f, atlasHeight = 0.0f;
};

struct PackFrame {
    PackFrameGeometry geometry;
    std::string fileName;
};

struct PackRecord {
    std::string path;       // the description's name as given
    std::string root;       // prefix of the frames' entry names
    std::string atlasFile;  // textureFileName, relative to the description's folder
    float atlasWidth = 0.0f;
    float atlasHeight = 0.0f;
    std::vector<PackFrame> frames;
};

class TexturePack : public kelo::KeloObject {
public:
    TexturePack() = default;
    virtual ~TexturePack();

    // Reads a pack description (through the platform context, packages first) and appends its records with the
    // given path and root. True at once when a record of this exact path is already here. False for a file that
    // cannot be read or parsed or is not a description, and for a record without a usable "metadata"
    // ("textureFileName" string, "size" of two positive numbers): that record is dropped and reading stops.
    // Frames whose members are missing, of the wrong type or outside the atlas are skipped with a log line.
    static bool AddPack(TexturePack* pack, const char* path, const char* root);

    std::vector<PackRecord> records;
};

// The first four elements of a JSON array as numbers; false (out untouched) unless it is an array of at least four
// finite numbers.
bool ReadJsonRect(const rapidjson::Value& array, float out[4]);
