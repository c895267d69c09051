#include "platform/render/texture2d.h"

#include <GLES2/gl2.h>

Texture2D::~Texture2D() {
    if (name_ != 0) {
        GLuint name = name_;
        glDeleteTextures(1, &name);
    }
}

bool Texture2D::InitWithData(const void* rgba, uint32_t pixelsWide, uint32_t pixelsHigh, float contentWidth,
                             float contentHeight, bool premultipliedAlpha, Texels texels) {
    if (pixelsWide == 0 || pixelsHigh == 0 || !(contentWidth >= 0.0f) || !(contentHeight >= 0.0f) ||
        contentWidth > static_cast<float>(pixelsWide) || contentHeight > static_cast<float>(pixelsHigh)) {
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize <= 0 || pixelsWide > static_cast<uint32_t>(maxSize) || pixelsHigh > static_cast<uint32_t>(maxSize)) {
        return false;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, texels == Texels::kLuminanceAlpha ? 2 : 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLenum format = texels == Texels::kLuminanceAlpha ? GL_LUMINANCE_ALPHA : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, format, GL_UNSIGNED_BYTE, rgba);
    if (name_ != 0) {
        GLuint old = name_;
        glDeleteTextures(1, &old);
    }
    name_ = name;
    pixelsWide_ = pixelsWide;
    pixelsHigh_ = pixelsHigh;
    contentWidth_ = contentWidth;
    contentHeight_ = contentHeight;
    maxS_ = contentWidth / static_cast<float>(pixelsWide);
    maxT_ = contentHeight / static_cast<float>(pixelsHigh);
    premultiplied_ = premultipliedAlpha;
    texels_ = texels;
    return true;
}
