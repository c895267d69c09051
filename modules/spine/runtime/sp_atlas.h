#pragma once
// Texture atlas: pages (one image each) holding named regions.
#include "sp_base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct spAtlas spAtlas;

struct spAtlasPage {
    const spAtlas* atlas;
    char* name;
    int width, height;
    int pma;               // page image has premultiplied alpha
    void* rendererObject;  // set by _spAtlasPage_createTexture
    spAtlasPage* next;
};

typedef struct spAtlasRegion {
    char* name;
    int x, y, width, height;  // width/height as drawn, before any packing rotation
    float u, v, u2, v2;
    int offsetX, offsetY;  // whitespace stripped left and bottom
    int originalWidth, originalHeight;
    int index;
    int degrees;  // packing rotation: 0 or 90 (counter-clockwise in the page), 180, 270
    spAtlasPage* page;
    struct spAtlasRegion* next;
} spAtlasRegion;

struct spAtlas {
    spAtlasPage* pages;
    spAtlasRegion* regions;
    void* rendererObject;
};

// Parses atlas text; page image paths are dir + "/" + page name (just the name when dir is empty).
spAtlas* spAtlas_create(const char* data, int length, const char* dir, void* rendererObject);
spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject);
void spAtlas_dispose(spAtlas* self);
spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name);

#ifdef __cplusplus
}
#endif
