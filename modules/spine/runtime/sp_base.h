#pragma once
// Shared small types of the skeleton runtime and the hooks the embedding program supplies.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct spColor {
    float r, g, b, a;
} spColor;

typedef struct spFloatArray {
    int size;
    int capacity;
    float* items;
} spFloatArray;

typedef struct spUnsignedShortArray {
    int size;
    int capacity;
    unsigned short* items;
} spUnsignedShortArray;

typedef struct spAtlasPage spAtlasPage;

// Supplied by the program: make and release the texture of an atlas page (store it in page->rendererObject).
void _spAtlasPage_createTexture(spAtlasPage* self, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* self);
// Supplied by the program: the whole file in a malloc'd buffer (the runtime frees it), or null.
char* _spUtil_readFile(const char* path, int* length);

#ifdef __cplusplus
}
#endif
