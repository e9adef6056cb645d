#pragma once
// 8-bit images, PNG import/export (LodePNG) and their GL textures.
#include "platform/GL.hpp"
#include "platform/Math.hpp"
#include "platform/String.hpp"
#include <memory>
#include <vector>

namespace FW {

// Format ids as the callers pass them; ImageFormat_Own (11) keeps the image's own format.
enum ImageFormatId {
    ImageFormat_R8G8B8 = 0,
    ImageFormat_R8G8B8A8 = 1,
    ImageFormat_Own = 11,
};

class Image {
public:
    Image(const Vec2i& size, ImageFormatId format = ImageFormat_R8G8B8A8);   // zero-filled
    Vec2i getSize() const { return m_size; }
    ImageFormatId getFormat() const { return m_format; }
    int getBytesPerPixel() const { return m_format == ImageFormat_R8G8B8 ? 3 : 4; }
    S64 getStride() const { return (S64)m_size.x * getBytesPerPixel(); }
    U8* getMutablePtr() { return m_pixels.data(); }
    const U8* getPtr() const { return m_pixels.data(); }
    size_t getByteSize() const { return m_pixels.size(); }

    // The GL format triple of this image (internal format, format, type).
    void getGLFormat(GLint& internalFormat, GLenum& format, GLenum& type) const;
    // A new 2D texture in the image's own format (desiredFormat 11), optionally with
    // mipmaps: linear mipmapped minification, linear magnification, GL_REPEAT. The
    // first row of the image goes to t = 0 (no flip on upload).
    GLuint createGLTexture(S32 desiredFormat = ImageFormat_Own, bool generateMipmaps = true) const;

private:
    Vec2i m_size;
    ImageFormatId m_format;
    std::vector<U8> m_pixels;
};

// Null and a pending error "Cannot open file '%s' for reading!"-style message on failure.
Image* importImage(const String& path);
// Writes an 8-bit PNG; false (and a pending error) on failure.
bool exportImage(const String& path, const Image* image);

// A shared reference to an image and its lazily created GL texture. Copies share both,
// so two materials naming one file hold one Texture.
class Texture {
public:
    Texture() = default;
    explicit Texture(Image* image, const String& id = "");   // takes ownership
    static Texture import(const String& path);              // empty texture on failure

    bool exists() const;               // has an image of positive width and height
    Vec2i getSize() const;
    const Image* getImage() const;
    const String& getID() const;
    GLuint getGLTexture(S32 desiredFormat = ImageFormat_Own, bool generateMipmaps = true) const;  // 0 when empty
    bool operator==(const Texture& o) const { return m_data == o.m_data; }

private:
    struct Data {
        std::unique_ptr<Image> image;
        String id;
        mutable GLuint glTexture = 0;
        ~Data();
    };
    std::shared_ptr<Data> m_data;
};

} // namespace FW
