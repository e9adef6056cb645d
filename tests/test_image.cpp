// Images: PNG export and import byte for byte, the formats other PNG kinds arrive in,
// the pending errors of missing and damaged files, and GL textures made from images.
#include "platform/GLContext.hpp"
#include "platform/Image.hpp"
#include "platform/Window.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

// Reads the whole file into memory as raw bytes. If the file cannot be opened, the stream reads
// nothing and the vector comes back empty.
std::vector<U8> readBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration.
    return std::vector<U8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Every byte distinct enough that a swapped row, channel or pixel shows.
Image patternImage(Vec2i size, ImageFormatId format, bool opaque)
{
    // Byte i holds (i * 37 + 11) mod 256, so byte 0 is 11, byte 1 is 48 and byte 7 is 14.
    Image img(size, format);
    U8* p = img.getMutablePtr();
    for (size_t i = 0; i < img.getByteSize(); ++i)
        p[i] = (U8)(i * 37 + 11);
    // Only RGBA images are affected: every fourth byte, starting at index 3, becomes 255. For RGB
    // the opaque flag changes nothing.
    if (format == ImageFormat_R8G8B8A8 && opaque)
        for (size_t i = 3; i < img.getByteSize(); i += 4)
            p[i] = 255;
    return img;
}

struct RoundTripCase {
    const char* name;
    Vec2i size;
    ImageFormatId format;
    // Passed to patternImage; with RGBA it forces every alpha byte to 255.
    bool opaque;
};

TEST(ImageFile, ExportThenImportGivesTheSameBytesAndFormat)
{
    const RoundTripCase cases[] = {
        {"rgb", Vec2i(7, 5), ImageFormat_R8G8B8, true},          // odd row length: 21 bytes
        {"rgba", Vec2i(6, 4), ImageFormat_R8G8B8A8, false},
        {"rgba_opaque", Vec2i(3, 3), ImageFormat_R8G8B8A8, true}, // stays RGBA, not turned into RGB
        {"single_pixel", Vec2i(1, 1), ImageFormat_R8G8B8, true},
        {"tall", Vec2i(1, 64), ImageFormat_R8G8B8A8, false},
    };
    vtest::TempDir dir("image");
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the final getError check sees only errors from this case.
        clearError();
        Image src = patternImage(c.size, c.format, c.opaque);
        std::string path = dir.file(std::string(c.name) + ".png");
        // The same file is then read twice, once directly and once after a prefetch, and both
        // reads must match src exactly.
        ASSERT_TRUE(exportImage(path, &src));
        // Directly, and decoded early on a worker: the same image either way.
        for (bool prefetched : {false, true}) {
            SCOPED_TRACE(prefetched ? "prefetched" : "direct");
            if (prefetched) {
                prefetchImage(path);
                prefetchImage(path);   // asked twice, decoded once and taken once
            }
            std::unique_ptr<Image> back(importImage(path));
            ASSERT_NE(back, nullptr) << getError();
            EXPECT_EQ(back->getSize(), c.size);
            EXPECT_EQ(back->getFormat(), c.format);
            ASSERT_EQ(back->getByteSize(), src.getByteSize());
            // The bytes must match exactly: no rows flipped, no channels reordered and no padding
            // per row.
            EXPECT_EQ(std::memcmp(back->getPtr(), src.getPtr(), src.getByteSize()), 0);
            EXPECT_EQ(getError(), nullptr);
        }
    }
}

TEST(ImageFile, ExportWritesRowZeroFirstInTheImagesOwnColourType)
{
    vtest::TempDir dir("image");
    // Each byte is y * 100 + x * 10 + c, so every value tells which row, pixel and channel it came
    // from.
    Image img(Vec2i(2, 3), ImageFormat_R8G8B8A8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                img.getMutablePtr()[(y * 2 + x) * 4 + c] = (U8)(y * 100 + x * 10 + c);
    ASSERT_TRUE(exportImage(dir.file("rows.png"), &img));

    // The file is decoded with lodepng directly rather than importImage, so this test checks the
    // file on disk itself.
    std::vector<U8> file = readBytes(dir.file("rows.png"));
    lodepng::State state;
    std::vector<unsigned char> px;
    unsigned w, h;
    ASSERT_EQ(lodepng::decode(px, w, h, state, file.data(), file.size()), 0u);
    EXPECT_EQ(state.info_png.color.colortype, LCT_RGBA);
    EXPECT_EQ(state.info_png.color.bitdepth, 8u);
    // 2 x 3 pixels of 4 bytes each gives 24 bytes, and each row is 8 bytes.
    ASSERT_EQ(px.size(), 24u);
    EXPECT_EQ(px[0], 0);        // first pixel of the file = pixel (0, 0) of the image
    EXPECT_EQ(px[8], 100);      // second file row = image row 1
    EXPECT_EQ(px[16 + 4 + 3], 213);    // row 2, pixel 1, alpha
}

// A PNG colour type and bit depth to encode with, and the image format importImage must return for
// it.
struct KindCase {
    const char* name;
    LodePNGColorType type;
    unsigned bits;
    bool transparentKey;       // a tRNS colour key or a transparent palette entry
    ImageFormatId expect;
};

TEST(ImageFile, OtherPngKindsArriveAsEightBitRgbOrRgba)
{
    const KindCase cases[] = {
        {"grey", LCT_GREY, 8, false, ImageFormat_R8G8B8},
        {"grey_alpha", LCT_GREY_ALPHA, 8, false, ImageFormat_R8G8B8A8},
        {"palette", LCT_PALETTE, 8, false, ImageFormat_R8G8B8},
        {"palette_transparent", LCT_PALETTE, 8, true, ImageFormat_R8G8B8A8},
        {"rgb16", LCT_RGB, 16, false, ImageFormat_R8G8B8},
        {"rgb_key", LCT_RGB, 8, true, ImageFormat_R8G8B8A8},
    };
    vtest::TempDir dir("image");
    // Two pixels: dark grey, then white (the transparent one where a key is used).
    const unsigned char raw[8] = {64, 64, 64, 255, 255, 255, 255, 255};
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // auto_convert = 0 stops lodepng from choosing its own colour type, so the file really has
        // c.type and c.bits. The raw input is always 8-bit RGBA.
        lodepng::State state;
        state.encoder.auto_convert = 0;
        state.info_raw.colortype = LCT_RGBA;
        state.info_raw.bitdepth = 8;
        state.info_png.color.colortype = c.type;
        state.info_png.color.bitdepth = c.bits;
        // Palette files list both pixel colours. In the transparent case the white entry has alpha
        // 0.
        if (c.type == LCT_PALETTE) {
            lodepng_palette_add(&state.info_png.color, 64, 64, 64, 255);
            lodepng_palette_add(&state.info_png.color, 255, 255, 255, c.transparentKey ? 0 : 255);
            lodepng_palette_add(&state.info_raw, 64, 64, 64, 255);
            lodepng_palette_add(&state.info_raw, 255, 255, 255, c.transparentKey ? 0 : 255);
        } else if (c.transparentKey) {
            // A tRNS colour key marks pure white as transparent.
            state.info_png.color.key_defined = 1;
            state.info_png.color.key_r = state.info_png.color.key_g = state.info_png.color.key_b = 255;
        }
        unsigned char pixels[8];
        std::memcpy(pixels, raw, 8);
        // The raw white pixel is also given alpha 0, so its raw alpha agrees with the key or
        // palette entry.
        if (c.transparentKey)
            pixels[7] = 0;
        std::vector<unsigned char> png;
        ASSERT_EQ(lodepng::encode(png, pixels, 2, 1, state), 0u);
        std::string path = dir.write(std::string(c.name) + ".png", png);

        std::unique_ptr<Image> img(importImage(path));
        ASSERT_NE(img, nullptr) << getError();
        EXPECT_EQ(img->getFormat(), c.expect);
        // 3 for RGB and 4 for RGBA, so index bpp is the red byte of the second pixel in either
        // format.
        int bpp = img->getBytesPerPixel();
        EXPECT_EQ(img->getPtr()[0], 64);
        EXPECT_EQ(img->getPtr()[bpp], 255);
        // Where an alpha channel appears, the first pixel must stay opaque and the second must be
        // 0 exactly when a key or transparent entry was written.
        if (c.expect == ImageFormat_R8G8B8A8) {
            EXPECT_EQ(img->getPtr()[3], 255);
            EXPECT_EQ(img->getPtr()[7], c.transparentKey ? 0 : 255);
        }
    }
}

TEST(ImageFile, MissingOrDamagedFilesGiveNullAndAPendingError)
{
    vtest::TempDir dir("image");
    Image src = patternImage(Vec2i(16, 16), ImageFormat_R8G8B8, true);
    ASSERT_TRUE(exportImage(dir.file("good.png"), &src));
    std::vector<U8> good = readBytes(dir.file("good.png"));
    // A file of 16 x 16 RGB pixels, exported and then damaged or cut below.
    std::vector<U8> badCrc = good;
    // The 8-byte signature and the 8 bytes of IHDR length and type are followed by 13 data bytes,
    // which puts the IHDR CRC at offsets 29 to 32. So this flips a byte of the stored CRC itself.
    badCrc[30] ^= 0x55;        // inside IHDR: its CRC no longer matches

    // A valid header asking for 65536 x 65536 pixels, then an empty IDAT and IEND.
    std::vector<U8> huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Appends one PNG chunk: a 4-byte big-endian length, the type, the data, then a big-endian
    // CRC-32 taken over the type and data.
    auto chunk = [&huge](const char* type, std::vector<U8> data) {
        U32 n = (U32)data.size();
        for (int i = 3; i >= 0; --i)
            huge.push_back((U8)(n >> (8 * i)));
        std::vector<U8> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        U32 crc = lodepng_crc32(body.data(), body.size());
        huge.insert(huge.end(), body.begin(), body.end());
        for (int i = 3; i >= 0; --i)
            huge.push_back((U8)(crc >> (8 * i)));
    };
    chunk("IHDR", {0, 1, 0, 0, 0, 1, 0, 0, 8, 6, 0, 0, 0});
    chunk("IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});

    struct Case {
        const char* name;
        std::string path;
        const char* expect;
    } cases[] = {
        {"missing", dir.file("nothing_here.png"), "Cannot open file"},
        {"huge_header", dir.write("huge.png", huge), "more than an image may hold"},
        {"empty", dir.write("empty.png", {}), "Cannot decode PNG"},
        {"text", dir.write("text.png", {'h', 'e', 'l', 'l', 'o', '\n'}), "Cannot decode PNG"},
        {"truncated", dir.write("cut.png", std::vector<U8>(good.begin(), good.begin() + (long)good.size() / 2)),
         "Cannot decode PNG"},
        {"bad_crc", dir.write("crc.png", badCrc), "Cannot decode PNG"},
        {"directory", dir.path, "Cannot"},
        {"pipe", dir.fifo("pipe.png"), "not a regular file"},
    };
    // A decode started early on a worker reports the same, once it is taken.
    for (bool prefetched : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (prefetched ? " prefetched" : ""));
            // The prefetch runs before clearError, so any error it records at once is dropped. The
            // failure must therefore be reported again when importImage takes the decoded result.
            if (prefetched)
                prefetchImage(c.path);
            clearError();
            Image* img = importImage(c.path);
            EXPECT_EQ(img, nullptr);
            // Deletes the image in case import wrongly succeeded, so the test does not leak it.
            delete img;
            ASSERT_NE(getError(), nullptr);
            EXPECT_NE(std::string(getError()).find(c.expect), std::string::npos) << getError();
            // Every message must also name the file that failed.
            EXPECT_NE(std::string(getError()).find(c.path), std::string::npos) << getError();
        }
    clearError();
    // Texture::import of a missing file must give a texture that does not exist and leave a
    // pending error.
    Texture t = Texture::import(dir.file("nothing_here.png"));
    EXPECT_FALSE(t.exists());
    EXPECT_NE(getError(), nullptr);
}

// Deflate's bits, least significant first; Huffman codes go in from their top bit.
struct DeflateBits {
    // Whole bytes written so far; the bits not yet making up a byte wait in acc.
    std::vector<U8> bytes;
    U32 acc = 0;
    // How many bits of acc are in use, always 0 to 7 between calls to put.
    int used = 0;
    // Emits the low n bits of v, lowest first, each going into the next free bit of acc; each full
    // byte is pushed. For example, put(1, 2) adds a 1 bit and then a 0 bit.
    void put(U32 v, int n)
    {
        for (int i = 0; i < n; ++i) {
            acc |= ((v >> i) & 1u) << used;
            if (++used == 8) {
                bytes.push_back((U8)acc);
                acc = 0;
                used = 0;
            }
        }
    }
    // Emits the n-bit code starting from its highest bit, as deflate stores Huffman codes. For
    // example, code(0x30, 8) emits 0, 0, 1, 1, 0, 0, 0, 0 in that order.
    void code(U32 c, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            put((c >> i) & 1u, 1);
    }
};

// A valid zlib stream of 1 + 258 x copies zero bytes, 13 bits a copy: one fixed-code block
// of a literal 0, then copies of 258 bytes from one byte back.
std::vector<U8> zeroBomb(U32 copies)
{
    // Starts with the two zlib header bytes and no preset dictionary; the deflate bits follow
    // directly.
    DeflateBits b;
    b.bytes = {0x78, 0x01};
    b.put(1, 1);           // the last block
    b.put(1, 2);           // fixed codes
    b.code(0x30, 8);       // literal 0
    // Each copy adds 13 bits. 260000 copies take 3,380,000 bits, about 422,500 bytes, and inflate
    // to 1 + 258 x 260000 = 67,080,001 zero bytes.
    for (U32 i = 0; i < copies; ++i) {
        b.code(0xC5, 8);   // length 258
        b.code(0, 5);      // distance 1
    }
    b.code(0, 7);          // end of block
    // Flushes the last, partly filled byte; its unused high bits stay zero.
    if (b.used)
        b.bytes.push_back((U8)b.acc);
    // Adler-32 of zeros: the sum stays 1, the sum of sums counts the bytes.
    U32 adler = (U32)((1 + 258ull * copies) % 65521) << 16 | 1u;
    for (int i = 3; i >= 0; --i)
        b.bytes.push_back((U8)(adler >> (8 * i)));
    return b.bytes;
}

std::vector<U8> pngOf(const std::vector<U8>& ihdr, const std::vector<U8>& idat)
{
    // Signature bytes, followed by IHDR, IDAT and an empty IEND in that order.
    std::vector<U8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::vector<U8> iend;
    const std::pair<const char*, const std::vector<U8>*> chunks[] = {{"IHDR", &ihdr}, {"IDAT", &idat}, {"IEND", &iend}};
    for (const auto& c : chunks) {
        // The buffer is given to lodepng_chunk_create to grow, so it comes from malloc, is read
        // back into png, and is freed with free.
        unsigned char* out = (unsigned char*)std::malloc(png.size());
        size_t size = png.size();
        std::memcpy(out, png.data(), size);
        // Appends the chunk's length, type, data and CRC to out and updates size.
        EXPECT_EQ(lodepng_chunk_create(&out, &size, (unsigned)c.second->size(), c.first, c.second->data()), 0u);
        png.assign(out, out + size);
        std::free(out);
    }
    return png;
}

TEST(ImageFile, AStreamThatInflatesPastItsImageIsRefusedWhereTheImageEnds)
{
    // 128 x 128 RGBA takes 65664 bytes of scanlines; the streams hold a thousand times
    // that (and a little over), in 420 KB and 4 KB files.
    vtest::TempDir dir("image");
    struct Case {
        const char* name;
        std::vector<U8> ihdr;
        // How many 258-byte copies zeroBomb writes. The totals far exceed what the image can hold.
        U32 copies;
    } cases[] = {
        {"rgba_128", {0, 0, 0, 128, 0, 0, 0, 128, 8, 6, 0, 0, 0}, 260000},
        {"grey1_adam7_9x7", {0, 0, 0, 9, 0, 0, 0, 7, 1, 0, 0, 0, 1}, 2500},
    };
    for (const Case& c : cases)
        for (bool prefetched : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (prefetched ? " prefetched" : ""));
            // The file is written anew for each prefetch variant, so both variants read the same
            // bytes.
            std::string path = dir.write(std::string(c.name) + ".png", pngOf(c.ihdr, zeroBomb(c.copies)));
            if (prefetched)
                prefetchImage(path);
            clearError();
            Image* img = importImage(path);
            EXPECT_EQ(img, nullptr);
            delete img;
            ASSERT_NE(getError(), nullptr);
            // The decoder must stop with this message rather than inflating tens of megabytes. The
            // prefetched variant must report the same message when the result is taken.
            EXPECT_NE(std::string(getError()).find("inflates to more than its"), std::string::npos) << getError();
            EXPECT_NE(std::string(getError()).find(path), std::string::npos) << getError();
        }
    clearError();
}

TEST(ImageFile, StreamsOfExactlyTheirImagesSizeDecodeAtEverySizeDepthAndInterlace)
{
    // Every Adam7 pass is empty somewhere below 9 x 9; sub-byte rows round up.
    vtest::TempDir dir("image");
    struct Kind {
        LodePNGColorType type;
        unsigned depth;
    } kinds[] = {{LCT_GREY, 1}, {LCT_GREY, 4}, {LCT_RGB, 8}, {LCT_RGBA, 16}, {LCT_GREY_ALPHA, 8}};
    size_t failed = 0;
    for (const Kind& k : kinds)
        for (unsigned interlace : {0u, 1u})
            for (unsigned w = 1; w <= 10; ++w)
                for (unsigned h = 1; h <= 10; ++h) {
                    // The source is always 8-bit RGBA. The encoder converts it to the kind's
                    // colour type and depth, which is where sub-byte rows appear.
                    std::vector<U8> px((size_t)w * h * 4);
                    for (size_t i = 0; i < px.size(); ++i)
                        px[i] = (U8)(i * 53 + w);
                    lodepng::State st;
                    st.info_raw.colortype = LCT_RGBA;
                    st.info_raw.bitdepth = 8;
                    st.info_png.color.colortype = k.type;
                    st.info_png.color.bitdepth = k.depth;
                    // 0 is no interlace and 1 is Adam7. Sizes from 1 to 10 include images where
                    // some Adam7 passes hold no pixels.
                    st.info_png.interlace_method = interlace;
                    st.encoder.auto_convert = 0;
                    std::vector<U8> png;
                    ASSERT_EQ(lodepng::encode(png, px.data(), w, h, st), 0u);
                    // The same file name is overwritten on each pass, since only the current file
                    // is imported.
                    std::string path = dir.write("exact.png", png);
                    clearError();
                    std::unique_ptr<Image> img(importImage(path));
                    // Only success and the size are checked here. The pixel values are covered by
                    // the other tests.
                    if (!img || img->getSize() != Vec2i((S32)w, (S32)h)) {
                        ADD_FAILURE() << "type " << k.type << " depth " << k.depth << " interlace " << interlace << " "
                                      << w << " x " << h << ": " << (getError() ? getError() : "wrong size");
                        // Stops after the sixth failure so that one broken case across 200
                        // combinations does not flood the output.
                        if (++failed > 5)
                            return;
                    }
                }
    clearError();
}

TEST(ImageFile, ExportFailuresAreReportedAndKeepTheOldFile)
{
    vtest::TempDir dir("image");
    // Zero width makes the byte size zero.
    Image empty(Vec2i(0, 4));
    Image negative(Vec2i(-3, 2));
    // A negative width is clamped to 0; the height stays 2.
    EXPECT_EQ(negative.getSize(), Vec2i(0, 2));
    EXPECT_EQ(negative.getByteSize(), 0u);
    Image img = patternImage(Vec2i(2, 2), ImageFormat_R8G8B8A8, false);

    struct Case {
        const char* name;
        std::string path;
        const Image* image;
    } cases[] = {
        {"null", dir.file("a.png"), nullptr},
        {"empty", dir.file("b.png"), &empty},
        {"no_such_folder", dir.file("missing/c.png"), &img},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearError();
        // A null image, an empty image and a path inside a folder that does not exist must each
        // return false, leave an error and create no file.
        EXPECT_FALSE(exportImage(c.path, c.image));
        EXPECT_NE(getError(), nullptr);
        EXPECT_NE(access(c.path.c_str(), F_OK), 0);
    }

    clearError();
    ASSERT_TRUE(exportImage(dir.file("keep.png"), &img));
    std::vector<U8> before = readBytes(dir.file("keep.png"));
    // A failed export over an existing file must leave that file's bytes unchanged.
    EXPECT_FALSE(exportImage(dir.file("keep.png"), &empty));
    EXPECT_EQ(readBytes(dir.file("keep.png")), before);
}

//------------------------------------------------------------------------

class ImageGL : public vtest::GLTest {
protected:
    void SetUp() override
    {
        NEED_DISPLAY();
        openWindow();
        // Drops any pending errors so that each test starts with none.
        clearErrors();
    }
    // Level 0 as tightly packed bytes of the given format.
    static std::vector<U8> readBack(GLuint tex, GLenum format, int bpp, Vec2i size)
    {
        std::vector<U8> out((size_t)size.x * size.y * bpp);
        GLint savedPack;
        glGetIntegerv(GL_PACK_ALIGNMENT, &savedPack);
        // Packing at 1 keeps rows such as 5 x 3 = 15 bytes from being padded to 16. The caller's
        // setting is restored afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(tex, 0, format, GL_UNSIGNED_BYTE, (GLsizei)out.size(), out.data());
        glPixelStorei(GL_PACK_ALIGNMENT, savedPack);
        return out;
    }
    static GLint levelParam(GLuint tex, int level, GLenum p)
    {
        // Stays 0 when GL reports nothing, for example the width of a level that does not exist.
        GLint v = 0;
        glGetTextureLevelParameteriv(tex, level, p, &v);
        return v;
    }
    static GLint texParam(GLuint tex, GLenum p)
    {
        GLint v = 0;
        glGetTextureParameteriv(tex, p, &v);
        return v;
    }
};

TEST_F(ImageGL, TexturesKeepBytesRowOrderAndTheCallersState)
{
    struct Case {
        const char* name;
        Vec2i size;
        ImageFormatId format;
        GLint internalFormat;
        GLenum glFormat;
    } cases[] = {
        {"rgb_odd_rows", Vec2i(5, 3), ImageFormat_R8G8B8, GL_RGB8, GL_RGB},
        {"rgba", Vec2i(4, 4), ImageFormat_R8G8B8A8, GL_RGBA8, GL_RGBA},
    };
    // The caller's own binding on unit 3, with unpack alignment 8, is the state createGLTexture
    // must leave exactly as it found it.
    GLuint callers = 0;
    glGenTextures(1, &callers);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, callers);
    // 8 does not divide the 15-byte rows of the 5 x 3 RGB case. The upload only comes out right if
    // it sets its own alignment and then restores this one.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = patternImage(c.size, c.format, false);
        GLint fi;
        GLenum ff, ft;
        img.getGLFormat(fi, ff, ft);
        EXPECT_EQ(fi, c.internalFormat);
        EXPECT_EQ(ff, c.glFormat);
        EXPECT_EQ(ft, (GLenum)GL_UNSIGNED_BYTE);

        GLuint tex = img.createGLTexture(ImageFormat_Own, true);
        ASSERT_NE(tex, 0u);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

        GLint bound = 0, align = 0, active = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // Checked after every creation, so neither case may change the caller's bound texture,
        // alignment or active unit.
        EXPECT_EQ((GLuint)bound, callers);
        EXPECT_EQ(align, 8);
        EXPECT_EQ(active, GL_TEXTURE3);

        EXPECT_EQ(levelParam(tex, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        EXPECT_EQ(levelParam(tex, 0, GL_TEXTURE_WIDTH), c.size.x);
        // The width halves and rounds down: 5 gives 2 and 4 gives 2.
        EXPECT_EQ(levelParam(tex, 1, GL_TEXTURE_WIDTH), c.size.x / 2);   // the mipmap chain exists
        EXPECT_EQ(texParam(tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(texParam(tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(texParam(tex, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(texParam(tex, GL_TEXTURE_WRAP_T), GL_REPEAT);

        // Row 0 of the image is the first row GL returns, that is t = 0: no flip.
        std::vector<U8> back = readBack(tex, c.glFormat, img.getBytesPerPixel(), c.size);
        ASSERT_EQ(back.size(), img.getByteSize());
        EXPECT_EQ(std::memcmp(back.data(), img.getPtr(), back.size()), 0);

        // Level 1 averages each 2 x 2 block of level 0 (rounded), down to a 1 x 1 level.
        const int bpp = img.getBytesPerPixel();
        // Only whole 2 x 2 blocks are checked: for 5 x 3 that is 2 x 1 blocks, and the odd last
        // column and row are left out.
        const Vec2i half(c.size.x / 2, c.size.y / 2);
        std::vector<U8> l1((size_t)half.x * half.y * bpp);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(tex, 1, c.glFormat, GL_UNSIGNED_BYTE, (GLsizei)l1.size(), l1.data());
        // Resets packing to GL's default of 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const U8* p = img.getPtr();
        for (int y = 0; y < half.y; ++y)
            for (int x = 0; x < half.x; ++x)
                for (int k = 0; k < bpp; ++k) {
                    auto at = [&](int xx, int yy) { return (int)p[((size_t)yy * c.size.x + xx) * bpp + k]; };
                    // Adding 2 before dividing by 4 rounds to nearest. For example, 10, 11, 12 and
                    // 13 give (46 + 2) / 4 = 12.
                    int mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4;
                    EXPECT_EQ(l1[((size_t)y * half.x + x) * bpp + k], mean) << x << "," << y << " channel " << k;
                }
        int last = 0;
        // Walks up the levels while the next one still has a width; the last level found must be 1
        // x 1.
        while (levelParam(tex, last + 1, GL_TEXTURE_WIDTH) > 0)
            ++last;
        EXPECT_EQ(levelParam(tex, last, GL_TEXTURE_WIDTH), 1);
        EXPECT_EQ(levelParam(tex, last, GL_TEXTURE_HEIGHT), 1);
        glDeleteTextures(1, &tex);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Every level below 0 of a 2D texture or of one cube face.
std::vector<std::vector<U8>> mipLevels(GLenum target, GLuint tex, GLenum format, int bpp)
{
    std::vector<std::vector<U8>> out;
    // A cube face is read through the cube map binding, while each level query and read names the
    // face itself.
    GLenum bindTarget = target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    glBindTexture(bindTarget, tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Starts at level 1 and stops at the first level whose width or height is 0, so level 0 is
    // never included.
    for (int l = 1;; ++l) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(target, l, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(target, l, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0)
            break;
        out.emplace_back((size_t)w * h * bpp);
        glGetTexImage(target, l, format, GL_UNSIGNED_BYTE, out.back().data());
    }
    // Leaves packing at 4 and the target unbound, whatever the caller had before.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(bindTarget, 0);
    return out;
}

TEST_F(ImageGL, MipmapsMadeAheadMatchThoseMadeAtTheUpload)
{
    // Odd sizes repeat their last row or column; a change of pixels drops a chain made ahead.
    for (Vec2i size : {Vec2i(7, 5), Vec2i(1, 6), Vec2i(8, 8)})
    for (ImageFormatId format : {ImageFormat_R8G8B8, ImageFormat_R8G8B8A8}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " bpp " << (format == ImageFormat_R8G8B8 ? 3 : 4));
        Image inPlace = patternImage(size, format, false);
        // A copy that builds its mipmap chain on the CPU before upload, while inPlace leaves the
        // chain to createGLTexture.
        Image ahead = inPlace;
        ahead.buildMipmaps();
        EXPECT_FALSE(ahead.getMipmaps().empty());
        Image changed = inPlace;
        changed.buildMipmaps();
        // Writing through getMutablePtr must drop the chain that was already built.
        changed.getMutablePtr()[0] ^= 0xFF;
        EXPECT_TRUE(changed.getMipmaps().empty());

        GLint fi;
        GLenum ff, ft;
        inPlace.getGLFormat(fi, ff, ft);
        const int bpp = inPlace.getBytesPerPixel();
        GLuint a = inPlace.createGLTexture(ImageFormat_Own, true);
        GLuint b = ahead.createGLTexture(ImageFormat_Own, true);
        std::vector<std::vector<U8>> la = mipLevels(GL_TEXTURE_2D, a, ff, bpp);
        EXPECT_FALSE(la.empty());
        // The prebuilt chain must equal the one built at upload, level for level and byte for
        // byte.
        EXPECT_EQ(la, mipLevels(GL_TEXTURE_2D, b, ff, bpp));

        // The same chain for a cube face, level 0 uploaded by the caller.
        if (size.x == size.y) {
            GLuint cube = 0;
            glGenTextures(1, &cube);
            glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            for (int f = 0; f < 6; ++f) {
                // Level 0 of every face comes from the same pixels. Unpack alignment was set to 1
                // just before, since this upload bypasses createGLTexture.
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, fi, size.x, size.y, 0, ff, ft, ahead.getPtr());
                // Odd faces take the prebuilt chain and even faces build it at upload; all six
                // must equal la.
                uploadMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, f % 2 ? ahead : inPlace);
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            for (int f = 0; f < 6; ++f)
                EXPECT_EQ(mipLevels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, cube, ff, bpp), la) << "face " << f;
            glDeleteTextures(1, &cube);
        }
        glDeleteTextures(1, &a);
        glDeleteTextures(1, &b);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ImageGL, FormatConversionAndTexturesWithoutMipmaps)
{
    Image rgb = patternImage(Vec2i(3, 2), ImageFormat_R8G8B8, true);
    // An RGB image uploaded as RGBA without mipmaps: the internal format becomes RGBA8 and the min
    // filter is plain linear.
    GLuint tex = rgb.createGLTexture(ImageFormat_R8G8B8A8, false);
    ASSERT_NE(tex, 0u);
    EXPECT_EQ(levelParam(tex, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(texParam(tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    std::vector<U8> back = readBack(tex, GL_RGBA, 4, Vec2i(3, 2));
    // 3 x 2 gives 6 pixels. Red and blue must keep the source bytes, and the added alpha must be
    // 255.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(back[i * 4 + 0], rgb.getPtr()[i * 3 + 0]);
        EXPECT_EQ(back[i * 4 + 2], rgb.getPtr()[i * 3 + 2]);
        EXPECT_EQ(back[i * 4 + 3], 255);
    }
    glDeleteTextures(1, &tex);

    Image empty(Vec2i(0, 0));
    // An image with no pixels gives no texture and an error, and causes no GL error.
    EXPECT_EQ(empty.createGLTexture(), 0u);
    EXPECT_NE(getError(), nullptr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ImageGL, TextureCopiesShareOneImageAndOneGLTexture)
{
    Texture none;
    EXPECT_FALSE(none.exists());
    EXPECT_EQ(none.getGLTexture(11, true), 0u);
    EXPECT_EQ(none.getImage(), nullptr);
    // An image with zero width counts as no texture, even though the Texture holds an image.
    Texture emptyImage(new Image(Vec2i(0, 5)));
    EXPECT_FALSE(emptyImage.exists());
    EXPECT_EQ(emptyImage.getGLTexture(11, true), 0u);

    GLuint name = 0;
    {
        Texture a(new Image(patternImage(Vec2i(4, 2), ImageFormat_R8G8B8A8, false)), "a.png");
        // A copy shares the same image pointer and ID rather than holding its own image.
        Texture b = a;
        EXPECT_TRUE(a.exists());
        EXPECT_TRUE(a == b);
        EXPECT_EQ(a.getImage(), b.getImage());
        EXPECT_EQ(b.getID(), "a.png");
        EXPECT_EQ(a.getSize(), Vec2i(4, 2));
        name = a.getGLTexture(11, true);
        ASSERT_NE(name, 0u);
        // Asked with the same arguments, every copy returns the one GL name that was made first.
        EXPECT_EQ(b.getGLTexture(11, true), name);
        EXPECT_EQ(a.getGLTexture(11, true), name);   // made once
        // Dropping one copy must not delete a GL texture that another copy still holds.
        a = Texture();
        EXPECT_TRUE(glIsTexture(name));              // b still holds it
    }
    EXPECT_FALSE(glIsTexture(name));                 // the last copy deleted it
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
