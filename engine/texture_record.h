#pragma once
// What every drawer reads of a texture.

#include <cstddef>
#include <cstdint>

class Texture2D;

struct TextureRecord {
    Texture2D* texture = nullptr;  // null until uploaded
    float width = 0.0f;            // content size in pixels
    float height = 0.0f;
    float maxS = 0.0f;  // share of the power-of-two texture the content covers
    float maxT = 0.0f;
    int32_t premultiplied = 1;  // colours are premultiplied by alpha
    uint8_t linear = 1;         // 1 linear filtering, 0 nearest
};

static_assert(offsetof(TextureRecord, width) == sizeof(void*), "TextureRecord layout");
static_assert(offsetof(TextureRecord, premultiplied) == sizeof(void*) + 16, "TextureRecord layout");
static_assert(offsetof(TextureRecord, linear) == sizeof(void*) + 20, "TextureRecord layout");
