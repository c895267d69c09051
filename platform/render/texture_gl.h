#pragma once
// The GL work of the texture manager beyond making a texture object: whether a context is current, the largest
// texture it takes, replacing a texture's texels and reading them back. ES has no texture read-back, so reading goes
// through a framebuffer object with the texture attached.

#include <cstdint>

class Texture2D;
struct TextureRecord;

// A writer that holds texel writes back so that many land in one upload (text pages: one upload a page a frame).
// It names itself with HoldTexelUploads when it holds some; whatever samples or reads textures first has them
// uploaded with UploadHeldTexels, so a draw or a read sees every write made before it, as with writes uploaded at once.
class HeldTexelUploads {
public:
    // Uploads what it holds; called with a current context.
    virtual void UploadHeld() = 0;

protected:
    ~HeldTexelUploads();  // forgets the writer
};
void HoldTexelUploads(HeldTexelUploads* writer);
// Has every writer upload what it holds (nothing without a current context). Cheap when none holds any.
void UploadHeldTexels();

// True when this thread has a current OpenGL (ES) context; every other function here needs one.
bool HasCurrentGlContext();

// Deletes a record made with EngineAlloc and its texture object (let go without a current context: its GL name went
// with the context). While a frame is drawn the frame may have queued the record for the renderer's flush: it goes
// once the frame is flushed (kelo::FrameDraw). Null does nothing.
void DeleteTextureRecord(TextureRecord* record);
// The same at once, for a record that no drawer has been given yet (one made for a load that is still running).
void DeleteUndrawnTextureRecord(TextureRecord* record);

// GL_MAX_TEXTURE_SIZE of the current context (0 when it gives none).
uint32_t MaxTextureSize();

// Writes width x height RGBA8888 texels (tightly packed rows, first row at t = 0; two-byte luminance-alpha ones
// for a texture of those) into the top-left corner of an uploaded texture. False when the texture has no GL name
// or the region does not fit it.
bool ReplaceTexels(const Texture2D& texture, uint32_t width, uint32_t height, const void* rgba);
// The same at texel (x, y) of the texture.
bool ReplaceTexelsAt(const Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                     const void* rgba);

// Reads the top-left width x height texels of an uploaded texture into out (width x height x 4 bytes, first row
// at t = 0); held uploads land first. The framebuffer bound before the call is bound again. False when the texture has no GL name, the
// region does not fit it, or the context cannot attach a texture of its format to a framebuffer (ES renders into no
// luminance-alpha texture).
bool ReadTexels(const Texture2D& texture, uint32_t width, uint32_t height, void* out);
// The same for the width x height texels at texel (x, y).
bool ReadTexelsAt(const Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height, void* out);
