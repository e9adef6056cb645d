// "Save texture" of every class that has the button: one shared routine, so one table.
// Each case: the file's size and row order, clamped values, a second dump overwriting the
// first, a larger texture refused (no read past the image), texture 0 skipped.
#include "platform/Image.hpp"
#include "scenes_unsequenced/BloomFilter.hpp"
#include "scenes_unsequenced/BrightPassFilter.hpp"
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include "toolkit/render/TextureDump.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

const Vec2i Size(24, 12);

struct DumpCase {
    const char* what;
    const char* file;   // where the class writes, relative to the working directory
    // Builds the class with `tex` as the texture it dumps; returns it.
    std::function<Scene*(GLContext*, GLuint tex)> make;
    std::function<void(Scene*, GLuint tex)> setTexture;
};

const DumpCase Cases[] = {
    {"bright pass", "bright_pass_filter.png",
     [](GLContext* gl, GLuint t) {
         auto* f = new BrightPassFilter(gl, Size);
         f->inImage = t;
         return (Scene*)f;
     },
     [](Scene* s, GLuint t) { ((BrightPassFilter*)s)->inImage = t; }},
    {"compute bloom", "bloom_filter.png", [](GLContext* gl, GLuint t) { return (Scene*)new BloomFilter(gl, Size, t); },
     [](Scene* s, GLuint t) { ((BloomFilter*)s)->image = t; }},
    {"procedural texture", "shaders/raymarch/proc_hull_plates.glsl.png",
     [](GLContext* gl, GLuint t) {
         return (Scene*)new ProceduralTextureScene("shaders/raymarch/proc_hull_plates.glsl", gl, Size, t);
     },
     [](Scene* s, GLuint t) { ((ProceduralTextureScene*)s)->targetTexture = t; }},
    {"tone mapper", "tonemapper.png",
     [](GLContext* gl, GLuint t) {
         auto* m = new ToneMapper(gl, Size);
         m->inImage = t;
         return (Scene*)m;
     },
     [](Scene* s, GLuint t) { ((ToneMapper*)s)->inImage = t; }},
};

// Bottom row red, top row green, and in the middle row one texel above 1 and one below 0.
std::vector<F32> pattern(F32 blue)
{
    std::vector<F32> px((size_t)Size.x * Size.y * 4, 0.0f);
    for (int y = 0; y < Size.y; ++y)
        for (int x = 0; x < Size.x; ++x) {
            F32* p = &px[((size_t)y * Size.x + x) * 4];
            p[0] = y == 0 ? 1.0f : 0.0f;
            p[1] = y == Size.y - 1 ? 1.0f : 0.0f;
            p[2] = blue;
            p[3] = 1.0f;
        }
    px[((size_t)(Size.y / 2) * Size.x + 3) * 4 + 0] = 7.5f;
    px[((size_t)(Size.y / 2) * Size.x + 4) * 4 + 0] = -2.0f;
    return px;
}

TEST(UnsequencedDump, EveryOwnerWritesItsTextureThroughTheOneRoutine)
{
    NEED_DISPLAY();
    for (const DumpCase& c : Cases) {
        SCOPED_TRACE(c.what);
        vtest::UnsequencedOwner owner;
        GLuint tex = owner.floatTexture(Size);
        owner.upload(tex, Size, pattern(0.0f));
        std::unique_ptr<Scene> scene(c.make(owner.gl, tex));

        owner.act(*scene, ActionCode_SaveTexture);
        std::unique_ptr<Image> img(importImage(c.file));
        ASSERT_NE(img, nullptr) << c.file;
        EXPECT_EQ(img->getSize(), Size);
        ASSERT_EQ(img->getFormat(), ImageFormat_R8G8B8A8);
        const U8* px = img->getPtr();
        EXPECT_EQ(px[0], 255);                                    // first row: the bottom one
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[((Size.y - 1) * Size.x) * 4 + 1], 255);      // last row: the top one
        EXPECT_EQ(px[((Size.y / 2) * Size.x + 3) * 4], 255);      // above 1: clamped
        EXPECT_EQ(px[((Size.y / 2) * Size.x + 4) * 4], 0);        // below 0: clamped

        // Pressed again after the texture changed: the file is replaced.
        owner.upload(tex, Size, pattern(1.0f));
        owner.act(*scene, ActionCode_SaveTexture);
        img.reset(importImage(c.file));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->getPtr()[2], 255);

        // A texture larger than the class's size is refused, not read into a smaller image.
        ASSERT_EQ(std::remove(c.file), 0);
        GLuint big = owner.floatTexture(Vec2i(Size.x * 2, Size.y * 2));
        c.setTexture(scene.get(), big);
        ::testing::internal::CaptureStdout();
        owner.act(*scene, ActionCode_SaveTexture);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("is 48 x 24, not 24 x 12"), std::string::npos) << out;
        EXPECT_NE(access(c.file, F_OK), 0);

        // No texture: skipped with a message, no file.
        c.setTexture(scene.get(), 0);
        ::testing::internal::CaptureStdout();
        owner.act(*scene, ActionCode_SaveTexture);
        out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("no texture is set"), std::string::npos) << out;
        EXPECT_NE(access(c.file, F_OK), 0);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST(UnsequencedDump, TheReadIgnoresThePackStateOtherCodeLeft)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    GLuint tex = owner.floatTexture(Size);
    owner.upload(tex, Size, pattern(0.5f));
    // A padded row length and a bound pack buffer would move the read elsewhere.
    GLuint pbo = 0;
    glGenBuffers(1, &pbo);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
    glBufferData(GL_PIXEL_PACK_BUFFER, 1 << 16, nullptr, GL_STREAM_READ);
    glPixelStorei(GL_PACK_ROW_LENGTH, Size.x + 7);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    ASSERT_TRUE(saveTexturePng(tex, Size, "dump.png"));
    GLint rowLength = 0, bound = 0;
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(rowLength, Size.x + 7);
    EXPECT_EQ((GLuint)bound, pbo);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    std::unique_ptr<Image> img(importImage("dump.png"));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getPtr()[(Size.x * (Size.y - 1)) * 4 + 1], 255);
    EXPECT_NEAR(img->getPtr()[2], 128, 1);
}

TEST(UnsequencedDump, AFileThatCannotBeWrittenIsReportedAsAFailure)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    GLuint tex = owner.floatTexture(Size);
    EXPECT_FALSE(saveTexturePng(tex, Size, "no_such_folder/dump.png"));
    EXPECT_NE(getError(), nullptr);
    clearError();
}

} // namespace
