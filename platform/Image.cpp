#include "platform/Image.hpp"
#include "platform/File.hpp"
#include "platform/Prefetch.hpp"
#include <SDL.h>
#include <lodepng.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace FW {

static const U64 MaxImagePixels = 1ull << 28;   // 16384 x 16384
static const unsigned LodePngInflatedTooFar = 109;   // past the decoder's max_output_size

Image::Image(const Vec2i& size, ImageFormatId format)
    : m_size(max(size.x, 0), max(size.y, 0)),
      m_format(format == ImageFormat_R8G8B8 ? ImageFormat_R8G8B8 : ImageFormat_R8G8B8A8)
{
    m_pixels.assign((size_t)m_size.x * (size_t)m_size.y * (size_t)getBytesPerPixel(), 0);
}

void Image::getGLFormat(GLint& internalFormat, GLenum& format, GLenum& type) const
{
    internalFormat = m_format == ImageFormat_R8G8B8 ? GL_RGB8 : GL_RGBA8;
    format = m_format == ImageFormat_R8G8B8 ? GL_RGB : GL_RGBA;
    type = GL_UNSIGNED_BYTE;
}

// Copies the pixels into the other 8-bit format: alpha is dropped or becomes 255.
static Image convertImage(const Image& src, ImageFormatId format)
{
    Image dst(src.getSize(), format);
    int sb = src.getBytesPerPixel();
    int db = dst.getBytesPerPixel();
    size_t n = (size_t)src.getSize().x * (size_t)src.getSize().y;
    const U8* s = src.getPtr();
    U8* d = dst.getMutablePtr();
    for (size_t i = 0; i < n; ++i, s += sb, d += db) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if (db == 4)
            d[3] = sb == 4 ? s[3] : 255;
    }
    return dst;
}

namespace {

// The next level down: the rounded 2 x 2 average, the last row or column repeated where
// the size is odd.
Vec2i halveLevel(const U8* prev, Vec2i size, S32 bpp, std::vector<U8>& next)
{
    Vec2i half(max(size.x / 2, 1), max(size.y / 2, 1));
    next.resize((size_t)half.x * half.y * bpp);
    for (S32 y = 0; y < half.y; ++y) {
        S32 y0 = min(2 * y, size.y - 1), y1 = min(2 * y + 1, size.y - 1);
        for (S32 x = 0; x < half.x; ++x) {
            S32 x0 = min(2 * x, size.x - 1), x1 = min(2 * x + 1, size.x - 1);
            const U8* a = &prev[((size_t)y0 * size.x + x0) * bpp];
            const U8* b = &prev[((size_t)y0 * size.x + x1) * bpp];
            const U8* c = &prev[((size_t)y1 * size.x + x0) * bpp];
            const U8* d = &prev[((size_t)y1 * size.x + x1) * bpp];
            U8* o = &next[((size_t)y * half.x + x) * bpp];
            for (S32 k = 0; k < bpp; ++k)
                o[k] = (U8)((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
        }
    }
    return half;
}

} // namespace

void Image::buildMipmaps()
{
    m_mipmaps.clear();
    Vec2i size = m_size;
    const U8* prev = m_pixels.data();
    while ((size.x > 1 || size.y > 1) && size.x > 0 && size.y > 0) {
        m_mipmaps.emplace_back();
        size = halveLevel(prev, size, getBytesPerPixel(), m_mipmaps.back());
        prev = m_mipmaps.back().data();
    }
}

// The chain is averaged here rather than by glGenerateMipmap or GL_GENERATE_MIPMAP: a
// software GL renders each level with draws of its own, some hundred milliseconds for a
// 1920 x 1080 image, where this loop takes a few.
void uploadMipmaps(GLenum target, const Image& image)
{
    GLint internalFormat;
    GLenum format, type;
    image.getGLFormat(internalFormat, format, type);
    const S32 bpp = image.getBytesPerPixel();
    Vec2i size = image.getSize();
    const std::vector<std::vector<U8>>& made = image.getMipmaps();
    // Level 1 reads the image itself: no copy of the largest level.
    const U8* prev = image.getPtr();
    std::vector<U8> level, next;
    for (GLint l = 1; size.x > 1 || size.y > 1; ++l) {
        const U8* pixels;
        if ((size_t)l <= made.size()) {
            size = Vec2i(max(size.x / 2, 1), max(size.y / 2, 1));
            pixels = made[(size_t)l - 1].data();
        } else {
            size = halveLevel(prev, size, bpp, next);
            level.swap(next);
            pixels = level.data();
        }
        glTexImage2D(target, l, internalFormat, size.x, size.y, 0, format, type, pixels);
        prev = pixels;
    }
}

GLuint Image::createGLTexture(S32 desiredFormat, bool generateMipmaps) const
{
    if (m_size.x <= 0 || m_size.y <= 0) {
        setError("Cannot create a texture from an empty image!");
        return 0;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (m_size.x > maxSize || m_size.y > maxSize) {
        setError("Image of %d x %d pixels exceeds the GL texture size limit of %d!", m_size.x, m_size.y,
                 (int)maxSize);
        return 0;
    }

    const Image* src = this;
    Image converted(Vec2i(0, 0));
    bool wantRGB = desiredFormat == ImageFormat_R8G8B8, wantRGBA = desiredFormat == ImageFormat_R8G8B8A8;
    if ((wantRGB && m_format != ImageFormat_R8G8B8) || (wantRGBA && m_format != ImageFormat_R8G8B8A8)) {
        converted = convertImage(*this, wantRGB ? ImageFormat_R8G8B8 : ImageFormat_R8G8B8A8);
        src = &converted;
    }
    GLint internalFormat;
    GLenum format, type;
    src->getGLFormat(internalFormat, format, type);

    // The caller's binding and unpack state survive: textures are created lazily in the
    // middle of draw code that has its own texture bound.
    static const GLenum unpackState[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                         GL_UNPACK_SKIP_PIXELS};
    GLint saved[4];
    for (int i = 0; i < 4; ++i)
        glGetIntegerv(unpackState[i], &saved[i]);
    GLint savedTexture = 0, savedUnpackBuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &savedUnpackBuffer);

    // RGB rows are 3 * width bytes with no padding, which the default alignment of 4 would misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, src->getBytesPerPixel() == 3 ? 1 : 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, generateMipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, m_size.x, m_size.y, 0, format, type, src->getPtr());
    if (generateMipmaps) {
        uploadMipmaps(GL_TEXTURE_2D, *src);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);   // complete without a chain
    }

    glBindTexture(GL_TEXTURE_2D, (GLuint)savedTexture);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, (GLuint)savedUnpackBuffer);
    for (int i = 0; i < 4; ++i)
        glPixelStorei(unpackState[i], saved[i]);
    return tex;
}

namespace {

// What a decode hands back: the image, or null and the message importImage reports.
struct Decoded {
    Image* image = nullptr;
    std::string error;
};

std::string formatted(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

// The bytes of filtered scanlines a w x h image of bpp bits a pixel takes: a filter byte
// and the packed pixels of every row, of each of the seven passes when it is interlaced
// (an empty pass has no rows at all).
U64 scanlineBytes(U64 w, U64 h, U64 bpp, bool adam7)
{
    auto rows = [bpp](U64 pw, U64 ph) { return pw && ph ? ph * (1 + (pw * bpp + 7) / 8) : 0; };
    if (!adam7)
        return rows(w, h);
    static const U64 x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const U64 dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    U64 sum = 0;
    for (int p = 0; p < 7; ++p)
        sum += rows(w > x0[p] ? (w - x0[p] + dx[p] - 1) / dx[p] : 0, h > y0[p] ? (h - y0[p] + dy[p] - 1) / dy[p] : 0);
    return sum;
}

// Touches no shared state, so it can run on any thread.
Decoded decodePng(const std::string& path)
{
    Decoded out;
    std::vector<U8> file;
    if (!readFileBytes(path, file, out.error))
        return out;

    lodepng::State state;
#ifdef VELMORA_FUZZ_PNG
    // The fuzz build only: mutated inputs would almost all stop at a checksum, so the
    // chunk and pixel decoding behind it would never be reached.
    state.decoder.ignore_crc = 1;
    state.decoder.zlibsettings.ignore_adler32 = 1;
#endif
    unsigned w = 0, h = 0;
    unsigned err = lodepng_inspect(&w, &h, &state, file.data(), file.size());
    // The header alone could ask for gigabytes; nothing here needs more than a GL texture holds.
    if (!err && (U64)w * h > MaxImagePixels) {
        out.error = formatted("Cannot decode PNG '%s': %u x %u pixels is more than an image may hold!", path.c_str(),
                              w, h);
        return out;
    }
    // A few bytes of stream can inflate to gigabytes before the decoder compares them with
    // the header: it stops where the header's image ends.
    const bool adam7 = state.info_png.interlace_method != 0;
    if (!err)
        state.decoder.zlibsettings.max_output_size =
            (size_t)scanlineBytes(w, h, lodepng_get_bpp(&state.info_png.color), adam7);
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    // The C call: the C++ one decodes into a buffer of its own and copies that into the
    // vector, a second pass over fresh memory for every image.
    unsigned char* rgba = nullptr;
    if (!err)
        err = lodepng_decode(&rgba, &w, &h, &state, file.data(), file.size());
    std::unique_ptr<unsigned char, void (*)(void*)> owned(rgba, std::free);
    if (err == LodePngInflatedTooFar) {
        out.error = formatted("Cannot decode PNG '%s': its image data inflates to more than its %u x %u pixels%s take!",
                              path.c_str(), w, h, adam7 ? " (interlaced)" : "");
        return out;
    }
    if (err || !rgba) {
        out.error = formatted("Cannot decode PNG '%s': %s!", path.c_str(), lodepng_error_text(err ? err : 83));
        return out;
    }
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
        out.error = formatted("Cannot decode PNG '%s': unexpected image size!", path.c_str());
        return out;
    }

    bool alpha = lodepng_can_have_alpha(&state.info_png.color) != 0;
    Image* img = new Image(Vec2i((S32)w, (S32)h), alpha ? ImageFormat_R8G8B8A8 : ImageFormat_R8G8B8);
    if (alpha) {
        std::memcpy(img->getMutablePtr(), rgba, (size_t)w * h * 4);
    } else {
        U8* d = img->getMutablePtr();
        for (size_t i = 0, n = (size_t)w * h; i < n; ++i) {
            d[i * 3 + 0] = rgba[i * 4 + 0];
            d[i * 3 + 1] = rgba[i * 4 + 1];
            d[i * 3 + 2] = rgba[i * 4 + 2];
        }
    }
    out.image = img;
    return out;
}

std::string prefetchKey(const std::string& path) { return "png:" + path; }

} // namespace

void prefetchImage(const String& path)
{
    std::string key = path.str();
    prefetch<Decoded>(prefetchKey(key), [key] {
        Decoded d = decodePng(key);
        if (d.image)
            d.image->buildMipmaps();
        return d;
    });
}

Image* importImage(const String& path)
{
    Decoded d;
    if (!takePrefetched(prefetchKey(path.str()), d))
        d = decodePng(path.str());
    if (!d.image)
        setError("%s", d.error.c_str());
    return d.image;
}

bool exportImage(const String& path, const Image* image)
{
    if (!image || image->getSize().x <= 0 || image->getSize().y <= 0) {
        setError("Cannot export an empty image to '%s'!", path.getPtr());
        return false;
    }
    LodePNGColorType ct = image->getFormat() == ImageFormat_R8G8B8 ? LCT_RGB : LCT_RGBA;
    lodepng::State state;
    state.info_raw.colortype = ct;
    state.info_raw.bitdepth = 8;
    // Keep the file in the image's own format: left to itself LodePNG would write an opaque
    // RGBA image as RGB (or as a palette), and importing it back would change its format.
    state.encoder.auto_convert = 0;
    state.info_png.color.colortype = ct;
    state.info_png.color.bitdepth = 8;
    std::vector<unsigned char> png;
    unsigned err = lodepng::encode(png, image->getPtr(), (unsigned)image->getSize().x,
                                   (unsigned)image->getSize().y, state);
    if (err) {
        setError("Cannot encode PNG '%s': %s!", path.getPtr(), lodepng_error_text(err));
        return false;
    }
    if (!writeFileAtomic(path.str(), png.data(), png.size())) {
        setError("Cannot open file '%s' for writing!", path.getPtr());
        return false;
    }
    return true;
}

//------------------------------------------------------------------------

Texture::Texture(Image* image, const String& id) : m_data(std::make_shared<Data>())
{
    m_data->image.reset(image);
    m_data->id = id;
}

Texture Texture::import(const String& path)
{
    Image* img = importImage(path);
    if (!img)
        return Texture();
    return Texture(img, path);
}

Texture::Data::~Data()
{
    // Only in the context that made it: after that context is gone the name may belong
    // to some other texture of a newer one.
    if (glTexture && glContext && SDL_GL_GetCurrentContext() == glContext)
        glDeleteTextures(1, &glTexture);
}

bool Texture::exists() const
{
    return m_data && m_data->image && m_data->image->getSize().x > 0 && m_data->image->getSize().y > 0;
}

Vec2i Texture::getSize() const { return m_data && m_data->image ? m_data->image->getSize() : Vec2i(0, 0); }

const Image* Texture::getImage() const { return m_data ? m_data->image.get() : nullptr; }

void Texture::buildMipmaps()
{
    if (m_data && m_data->image)
        m_data->image->buildMipmaps();
}

const String& Texture::getID() const
{
    static const String none;
    return m_data ? m_data->id : none;
}

GLuint Texture::getGLTexture(S32 desiredFormat, bool generateMipmaps) const
{
    if (!exists())
        return 0;
    if (!m_data->glTexture) {
        m_data->glTexture = m_data->image->createGLTexture(desiredFormat, generateMipmaps);
        m_data->glContext = SDL_GL_GetCurrentContext();
    }
    return m_data->glTexture;
}

Image readBackBuffer(const Vec2i& size)
{
    Image image(size, ImageFormat_R8G8B8A8);
    const Vec2i sz = image.getSize();
    if (sz.x == 0 || sz.y == 0)
        return image;
    GLint readFbo = 0, readBuffer = 0, packBuffer = 0, packAlign = 4, packRowLength = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlign);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_BACK);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    std::vector<U8> pixels((size_t)sz.x * sz.y * 4);
    glReadPixels(0, 0, sz.x, sz.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer((GLenum)readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlign);
    glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, (GLuint)packBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFbo);

    // GL rows run bottom up, the image's top down; the window has no meaningful alpha.
    U8* dst = image.getMutablePtr();
    const size_t row = (size_t)sz.x * 4;
    for (S32 y = 0; y < sz.y; ++y) {
        std::memcpy(dst + (size_t)y * row, pixels.data() + (size_t)(sz.y - 1 - y) * row, row);
        for (size_t x = 0; x < (size_t)sz.x; ++x)
            dst[(size_t)y * row + x * 4 + 3] = 255;
    }
    return image;
}

} // namespace FW
