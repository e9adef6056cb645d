#pragma once
// 8-bit images, PNG import/export (LodePNG) and their GL textures.
#include "platform/GL.hpp"
#include "platform/Math.hpp"
#include "platform/String.hpp"
#include <memory>
#include <vector>

namespace FW {

// Format ids as the callers pass them; ImageFormat_Own (11) keeps the image's own format
// (any other unknown id does too).
enum ImageFormatId {
    ImageFormat_R8G8B8 = 0,
    ImageFormat_R8G8B8A8 = 1,
    ImageFormat_Own = 11,
};

class Image {
public:
    // Zero-filled; a negative extent counts as zero, so the image is empty rather than huge.
    Image(const Vec2i& size, ImageFormatId format = ImageFormat_R8G8B8A8);
    Vec2i getSize() const { return m_size; }
    ImageFormatId getFormat() const { return m_format; }
    int getBytesPerPixel() const { return m_format == ImageFormat_R8G8B8 ? 3 : 4; }
    S64 getStride() const { return (S64)m_size.x * getBytesPerPixel(); }
    U8* getMutablePtr() { m_mipmaps.clear(); return m_pixels.data(); }
    const U8* getPtr() const { return m_pixels.data(); }
    size_t getByteSize() const { return m_pixels.size(); }

    // The GL format triple of this image (internal format, format, type).
    void getGLFormat(GLint& internalFormat, GLenum& format, GLenum& type) const;
    // A new 2D texture in the image's own format (desiredFormat 11) or converted to RGB (0)
    // or RGBA (1), optionally with mipmaps: linear mipmapped minification, linear
    // magnification, GL_REPEAT. The first row of the image goes to t = 0 (no flip on
    // upload). The caller owns the texture. The GL_TEXTURE_2D binding of the active unit
    // and the unpack state are as before the call. An empty image, or one larger than
    // GL_MAX_TEXTURE_SIZE, gives 0 and a pending error.
    GLuint createGLTexture(S32 desiredFormat = ImageFormat_Own, bool generateMipmaps = true) const;

    // Averages the mipmap chain now and keeps it for the uploads (uploadMipmaps and
    // createGLTexture in the image's own format), so that a worker can do it ahead of
    // them. Changing the pixels afterwards drops it.
    void buildMipmaps();
    // Levels 1 to the last, when buildMipmaps made them.
    const std::vector<std::vector<U8>>& getMipmaps() const { return m_mipmaps; }

private:
    Vec2i m_size;
    ImageFormatId m_format;
    std::vector<U8> m_pixels;
    std::vector<std::vector<U8>> m_mipmaps;
};

// The window's back buffer as drawn so far (read before the swap), an opaque RGBA image of
// the given size with its top row first, as exportImage writes files and screenshots are
// kept. The GL read and pack state is as before the call.
Image readBackBuffer(const Vec2i& size);

// Uploads levels 1 to the last (1 x 1) of the image's mipmap chain to target (a 2D
// texture or one cube face, bound by the caller, with its unpack state), each level the
// rounded 2 x 2 average of the one above; level 0 is the caller's.
void uploadMipmaps(GLenum target, const Image& image);

// A PNG decoded to 8 bits per channel: RGBA when the file can carry transparency (an
// alpha channel, a transparent colour key or palette entry), else RGB. The caller owns
// it. Null and a pending error on failure: "Cannot open file '%s' for reading!" for a
// missing file, "Cannot decode PNG '%s': <reason>" for a damaged one.
Image* importImage(const String& path);
// Starts decoding the PNG at path on a worker thread of its own, so that loading need not
// wait for one file after another; the next importImage of the same path takes the result
// (waiting for it if need be), errors included. The worker only reads and decodes: the
// image, its error and any GL work stay with the caller. A path prefetched again before
// it is taken is not decoded twice.
void prefetchImage(const String& path);
// Writes an 8-bit PNG in the image's format, row 0 first, replacing the file only once
// the whole image is written; false (and a pending error) on failure.
bool exportImage(const String& path, const Image* image);

// A shared reference to an image and its lazily created GL texture. Copies share both,
// so two materials naming one file hold one Texture.
class Texture {
public:
    Texture() = default;
    explicit Texture(Image* image, const String& id = "");   // takes ownership
    static Texture import(const String& path);              // empty (and a pending error) on failure

    bool exists() const;               // has an image of positive width and height
    Vec2i getSize() const;
    const Image* getImage() const;
    // Image::buildMipmaps of the shared image, if there is one.
    void buildMipmaps();
    const String& getID() const;
    // Created at the first call (its arguments then fix the format), shared by all copies,
    // deleted with the last copy; 0 when empty.
    GLuint getGLTexture(S32 desiredFormat = ImageFormat_Own, bool generateMipmaps = true) const;
    bool operator==(const Texture& o) const { return m_data == o.m_data; }

private:
    struct Data {
        std::unique_ptr<Image> image;
        String id;
        mutable GLuint glTexture = 0;
        mutable void* glContext = nullptr;   // the context the texture belongs to
        ~Data();
    };
    std::shared_ptr<Data> m_data;
};

} // namespace FW
