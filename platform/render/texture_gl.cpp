#include "platform/render/texture_gl.h"

#include <SDL.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

#include "engine/engine_alloc.h"
#include "engine/frame_draw.h"
#include "engine/texture_record.h"
#include "platform/render/rendering_engine.h"
#include "platform/render/texture2d.h"

namespace {

// ES 1.1 reaches framebuffer objects only through GL_OES_framebuffer_object; its entry points are looked up.
struct FramebufferApi {
    void (*genFramebuffers)(GLsizei, GLuint*) = nullptr;
    void (*deleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
    void (*bindFramebuffer)(GLenum, GLuint) = nullptr;
    void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    GLenum (*checkFramebufferStatus)(GLenum) = nullptr;
    GLenum bindingQuery = GL_FRAMEBUFFER_BINDING;

    bool Complete() const {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && framebufferTexture2D &&
               checkFramebufferStatus;
    }
};

template <class F>
void Lookup(F& slot, const char* name) {
    slot = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

FramebufferApi CurrentFramebufferApi() {
    FramebufferApi api;
    if (CurrentContextApi() == 2) {
        api.genFramebuffers = glGenFramebuffers;
        api.deleteFramebuffers = glDeleteFramebuffers;
        api.bindFramebuffer = glBindFramebuffer;
        api.framebufferTexture2D = glFramebufferTexture2D;
        api.checkFramebufferStatus = glCheckFramebufferStatus;
        return api;
    }
    if (!SDL_GL_ExtensionSupported("GL_OES_framebuffer_object")) return api;
    Lookup(api.genFramebuffers, "glGenFramebuffersOES");
    Lookup(api.deleteFramebuffers, "glDeleteFramebuffersOES");
    Lookup(api.bindFramebuffer, "glBindFramebufferOES");
    Lookup(api.framebufferTexture2D, "glFramebufferTexture2DOES");
    Lookup(api.checkFramebufferStatus, "glCheckFramebufferStatusOES");
    // The OES tokens carry the same values as ES 2's.
    return api;
}

bool Fits(const Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return texture.Name() != 0 && width > 0 && height > 0 && x <= texture.PixelsWide() &&
           width <= texture.PixelsWide() - x && y <= texture.PixelsHigh() && height <= texture.PixelsHigh() - y;
}

// Writers holding uploads, each once; main thread only. Never destroyed: writers may outlive static destruction.
std::vector<HeldTexelUploads*>& Holders() {
    static auto* holders = new std::vector<HeldTexelUploads*>();
    return *holders;
}

}  // namespace

HeldTexelUploads::~HeldTexelUploads() {
    auto& holders = Holders();
    holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
}

void HoldTexelUploads(HeldTexelUploads* writer) {
    auto& holders = Holders();
    if (writer && std::find(holders.begin(), holders.end(), writer) == holders.end()) holders.push_back(writer);
}

void UploadHeldTexels() {
    auto& holders = Holders();
    if (holders.empty() || !HasCurrentGlContext()) return;
    while (!holders.empty()) {
        HeldTexelUploads* writer = holders.back();
        holders.pop_back();
        writer->UploadHeld();
    }
}

bool HasCurrentGlContext() { return SDL_GL_GetCurrentContext() != nullptr; }

namespace {

void FreeTextureRecord(void* memory) {
    auto* record = static_cast<TextureRecord*>(memory);
    Texture2D* texture = record->texture;
    // Deleting the object deletes its GL texture, which needs a current context; a named one is let go without.
    if (texture && (texture->Name() == 0 || HasCurrentGlContext())) delete texture;
    record->~TextureRecord();
    kelo::EngineFree(record);
}

}  // namespace

void DeleteTextureRecord(TextureRecord* record) { kelo::FrameDraw::FreeAfterFlush(FreeTextureRecord, record); }

void DeleteUndrawnTextureRecord(TextureRecord* record) {
    if (record) FreeTextureRecord(record);
}

uint32_t MaxTextureSize() {
    if (!HasCurrentGlContext()) return 0;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

bool ReplaceTexels(const Texture2D& texture, uint32_t width, uint32_t height, const void* rgba) {
    return ReplaceTexelsAt(texture, 0, 0, width, height, rgba);
}

bool ReplaceTexelsAt(const Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                     const void* rgba) {
    if (!rgba || !HasCurrentGlContext() || !Fits(texture, x, y, width, height)) return false;
    const bool twoBytes = texture.Format() == Texture2D::Texels::kLuminanceAlpha;
    glBindTexture(GL_TEXTURE_2D, texture.Name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, twoBytes ? 2 : 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), twoBytes ? GL_LUMINANCE_ALPHA : GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return glGetError() == GL_NO_ERROR;
}

bool ReadTexels(const Texture2D& texture, uint32_t width, uint32_t height, void* out) {
    return ReadTexelsAt(texture, 0, 0, width, height, out);
}

bool ReadTexelsAt(const Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height, void* out) {
    if (!out || !HasCurrentGlContext() || !Fits(texture, x, y, width, height)) return false;
    UploadHeldTexels();
    const FramebufferApi api = CurrentFramebufferApi();
    if (!api.Complete()) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv(api.bindingQuery, &previous);
    GLuint framebuffer = 0;
    api.genFramebuffers(1, &framebuffer);
    api.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    api.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name(), 0);
    bool ok = api.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        // Rows are read from x to the texture's stored width, then cut to the width asked.
        const uint32_t stored = texture.PixelsWide() - x;
        std::vector<uint8_t> rows(static_cast<size_t>(stored) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(stored),
                     static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        ok = glGetError() == GL_NO_ERROR;
        if (ok) {
            auto* dst = static_cast<uint8_t*>(out);
            for (uint32_t y = 0; y < height; ++y) {
                const uint8_t* src = rows.data() + static_cast<size_t>(y) * stored * 4;
                std::copy(src, src + static_cast<size_t>(width) * 4, dst + static_cast<size_t>(y) * width * 4);
            }
        }
    }
    api.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    api.deleteFramebuffers(1, &framebuffer);
    return ok;
}
