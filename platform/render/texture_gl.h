#pragma once
// The GL work of the texture manager beyond making a texture object: whether a context is current, the largest
// texture it takes, replacing a texture's texels and reading them back. ES has no texture read-back, so reading goes
// through a framebuffer object with the texture attached.

#include <cstdint>

class Texture2D;

// True when this thread has a current OpenGL (ES) context; every other function here needs one.
bool HasCurrentGlContext();

// GL_MAX_TEXTURE_SIZE of the current context (0 when it gives none).
uint32_t MaxTextureSize();

// Writes width x height RGBA8888 texels (tightly packed rows, first row at t = 0) into the top-left corner of an
// uploaded texture. False when the texture has no GL name or the region does not fit it.
bool ReplaceTexels(const Texture2D& texture, uint32_t width, uint32_t height, const void* rgba);
// The same at texel (x, y) of the texture.
bool ReplaceTexelsAt(const Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                     const void* rgba);

// Reads the top-left width x height texels of an uploaded texture into out (width x height x 4 bytes, first row
// at t = 0). The framebuffer bound before the call is bound again. False when the texture has no GL name, the
// region does not fit it, or the context cannot attach a texture to a framebuffer.
bool ReadTexels(const Texture2D& texture, uint32_t width, uint32_t height, void* out);
// The same for the width x height texels at texel (x, y).
bool ReadTexelsAt(const Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height, void* out);
