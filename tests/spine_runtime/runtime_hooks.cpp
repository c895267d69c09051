#include "tests/spine_runtime/runtime_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>

#include "modules/spine/skeleton_writer/atlas_writer.h"

extern "C" {

void _spAtlasPage_createTexture(spAtlasPage* self, const char* path) {
    spine_test::TextureLog& log = spine_test::Textures();
    log.created.push_back(path);
    self->rendererObject = reinterpret_cast<void*>(static_cast<uintptr_t>(log.nextHandle++));
}

void _spAtlasPage_disposeTexture(spAtlasPage* self) {
    if (self->rendererObject) ++spine_test::Textures().disposed;
}

char* _spUtil_readFile(const char* path, int* length) {
    spine_test::ReadPaths().push_back(path);
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    char* data = static_cast<char*>(std::malloc(size > 0 ? size : 1));
    *length = static_cast<int>(size);
    bool ok = std::fread(data, 1, size, f) == static_cast<size_t>(size);
    std::fclose(f);
    if (!ok) {
        std::free(data);
        return nullptr;
    }
    return data;
}

}  // extern "C"

namespace spine_test {

TextureLog& Textures() {
    static TextureLog log;
    return log;
}

std::vector<std::string>& ReadPaths() {
    static std::vector<std::string> paths;
    return paths;
}

Loaded::~Loaded() {
    spSkeletonData_dispose(data);
    spAttachmentLoader_dispose(loader ? &loader->super : nullptr);
    spAtlas_dispose(atlas);
}

std::string AtlasWith(const std::vector<std::string>& regions) {
    spine::writer::AtlasWriter w;
    w.page("page.png", 256, 256);
    int x = 0;
    for (const auto& name : regions) {
        spine::writer::AtlasRegionLayout r;
        r.name = name;
        r.x = x;
        r.width = r.height = 32;
        w.region(r);
        x += 32;
    }
    return w.text();
}

void Load(Loaded& out, const kelo_test::TempDir& dir, const std::string& skeletonJson, const std::string& atlasText) {
    const std::string atlasPath = dir.Write("skel.atlas", atlasText);
    const std::string jsonPath = dir.Write("skel.json", skeletonJson);
    out.atlas = spAtlas_createFromFile(atlasPath.c_str(), nullptr);
    out.loader = spAtlasAttachmentLoader_create(out.atlas);
    spSkeletonJson* json = spSkeletonJson_createWithLoader(&out.loader->super);
    out.data = spSkeletonJson_readSkeletonDataFile(json, jsonPath.c_str());
    out.error = json->error ? json->error : "";
    spSkeletonJson_dispose(json);
}

}  // namespace spine_test
