// The full-screen filters and the procedural texture, each run for real at a small size by
// an owner that draws into a target of its own: the bright pass thresholds, the compute
// bloom spreads a single bright texel, the procedural texture fills its target, and every
// one of them hands the owner's framebuffer and viewport back.
#include "scenes_unsequenced/BloomFilter.hpp"
#include "scenes_unsequenced/BrightPassFilter.hpp"
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

const Vec2i Size(64, 36);

F32 at(const std::vector<F32>& px, Vec2i s, int x, int y, int c) { return px[((size_t)y * s.x + x) * 4 + c]; }

// The owner's framebuffer and viewport, checked after the class has drawn.
struct CallerState {
    GLint fbo = vtest::UnsequencedOwner::boundFramebuffer();
    std::vector<GLint> viewport = vtest::UnsequencedOwner::viewport();
    void expectKept() const
    {
        EXPECT_EQ(vtest::UnsequencedOwner::boundFramebuffer(), fbo);
        EXPECT_EQ(vtest::UnsequencedOwner::viewport(), viewport);
    }
};

TEST(BrightPassFilter, KeepsWhatIsAboveTheThresholdAndShowsItInTheOwnersTarget)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    BrightPassFilter filter(owner.gl, Size);
    {
        GLint prev = 0, status = 0, type = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev);
        glBindFramebuffer(GL_FRAMEBUFFER, filter.framebuffer);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        glBindFramebuffer(GL_FRAMEBUFFER, prev);
        EXPECT_EQ(status, GL_FRAMEBUFFER_COMPLETE);
        EXPECT_EQ(type, GL_RENDERBUFFER);
    }

    // Left half dim, right half bright; the output is smaller than the owner's viewport.
    const Vec2i outSize(32, 18);
    std::vector<F32> in((size_t)Size.x * Size.y * 4);
    for (int y = 0; y < Size.y; ++y)
        for (int x = 0; x < Size.x; ++x)
            for (int c = 0; c < 4; ++c)
                in[((size_t)y * Size.x + x) * 4 + c] = c == 3 ? 1.0f : (x < Size.x / 2 ? 0.2f : 0.9f);
    filter.inImage = owner.floatTexture(Size);
    filter.outImage = owner.floatTexture(outSize);
    owner.upload(filter.inImage, Size, in);
    filter.knobs[0].x = 0.5f;   // threshold

    CallerState caller;
    owner.frame(filter);
    caller.expectKept();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    std::vector<F32> out = owner.download(filter.outImage, outSize);
    EXPECT_LT(at(out, outSize, 2, 9, 0), 1e-3f);                     // 0.2: below, dropped
    EXPECT_GT(at(out, outSize, outSize.x - 3, 9, 0), 0.3f);          // 0.9: above, kept
    EXPECT_LT(at(out, outSize, outSize.x - 3, 9, 0), 0.9f);          // less the threshold
    // The whole output is written, not the part the owner's viewport would cover.
    EXPECT_GT(at(out, outSize, outSize.x - 1, outSize.y - 1, 0), 0.3f);

    // The display went to the owner's target: bright on the right, dark on the left.
    U32 right = owner.target->pixel(Size.x - 4, Size.y / 2) & 0xFF;
    U32 left = owner.target->pixel(3, Size.y / 2) & 0xFF;
    EXPECT_GT(right, 70u);
    EXPECT_LT(left, 3u);
}

TEST(BrightPassFilter, AnInputThatIsAlsoTheOutputIsNotDrawn)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    BrightPassFilter filter(owner.gl, Size);
    GLuint tex = owner.floatTexture(Size);
    std::vector<F32> in((size_t)Size.x * Size.y * 4, 0.3f);
    owner.upload(tex, Size, in);
    filter.inImage = filter.outImage = tex;
    filter.knobs[0].x = 0.9f;   // would blacken the picture if it ran on itself
    CallerState caller;
    owner.frame(filter);
    caller.expectKept();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_FLOAT_EQ(owner.download(tex, Size)[0], 0.3f);
}

TEST(BloomFilter, OneBrightTexelSpreadsIntoAGlow)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    GLuint glow = owner.floatTexture(Size);
    BloomFilter bloom(owner.gl, Size, glow);
    bloom.readImage = owner.floatTexture(Size);
    bloom.writeImage = owner.floatTexture(Size);
    bloom.outImage = owner.floatTexture(Size);
    std::vector<F32> in((size_t)Size.x * Size.y * 4, 0.0f);
    const int cx = 20, cy = 17;   // away from a tile edge in x, on one in y (tiles of 16)
    for (int c = 0; c < 3; ++c)
        in[((size_t)cy * Size.x + cx) * 4 + c] = 10.0f;
    owner.upload(bloom.readImage, Size, in);

    CallerState caller;
    owner.frame(bloom);
    caller.expectKept();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    std::vector<F32> g = owner.download(glow, Size);
    std::vector<F32> out = owner.download(bloom.outImage, Size);
    std::vector<F32> bright = owner.download(bloom.writeImage, Size);
    EXPECT_GT(at(g, Size, cx, cy, 0), at(g, Size, cx + 1, cy, 0));
    EXPECT_GT(at(g, Size, cx + 2, cy, 0), 0.05f);        // across
    EXPECT_GT(at(g, Size, cx, cy - 2, 0), 0.05f);        // down, over the tile edge at y = 16
    EXPECT_NEAR(at(g, Size, cx + 2, cy, 0), at(g, Size, cx, cy + 2, 0), 1e-4f);   // round
    EXPECT_EQ(at(g, Size, cx + 6, cy, 0), 0.0f);          // beyond the radius of 3
    EXPECT_GT(at(out, Size, cx + 1, cy, 0), 0.1f);        // source plus glow
    EXPECT_NEAR(at(bright, Size, cx, cy, 0), 10.0f, 1e-4f);
    EXPECT_EQ(at(bright, Size, cx + 1, cy, 0), 0.0f);
    // The shown picture is the composite, in the owner's target.
    EXPECT_GT(owner.target->pixel(cx, Size.y - 1 - cy) & 0xFF, 200u);
}

TEST(BloomFilter, DispatchCoversTheImageAndTheBarrierCoversItsReaders)
{
    EXPECT_EQ(BloomFilter::dispatchSize(Vec2i(1280, 720)), Vec3i(80, 45, 1));
    EXPECT_EQ(BloomFilter::dispatchSize(Vec2i(1281, 721)), Vec3i(81, 46, 1));
    // The display samples outImage; the next frame loads image.
    EXPECT_TRUE(BloomFilter::DispatchBarrierBits & GL_TEXTURE_FETCH_BARRIER_BIT);
    EXPECT_TRUE(BloomFilter::DispatchBarrierBits & GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    EXPECT_TRUE(BloomFilter::DispatchBarrierBits & GL_TEXTURE_UPDATE_BARRIER_BIT);
}

TEST(ProceduralTextureScene, FillsItsTargetAtTheTargetsSizeAndHandsTheOwnerBack)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    const Vec2i texSize(40, 20);
    GLuint target = owner.floatTexture(texSize);
    ProceduralTextureScene scene("shaders/raymarch/proc_hull_plates.glsl", owner.gl, texSize, target);
    // The owner's viewport is smaller than the texture on purpose.
    glViewport(0, 0, 16, 8);
    CallerState caller;
    scene.renderToTexture(*owner.window, owner.camera);
    caller.expectKept();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    std::vector<F32> px = owner.download(target, texSize);
    for (Vec2i p : {Vec2i(0, 0), Vec2i(texSize.x - 1, texSize.y - 1), Vec2i(texSize.x - 1, 0)})
        EXPECT_EQ(at(px, texSize, p.x, p.y, 3), 1.0f) << p.x << "," << p.y;
    // Plates of different shades: not one flat colour.
    F32 lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < texSize.x * texSize.y; ++i) {
        lo = min(lo, px[(size_t)i * 4]);
        hi = max(hi, px[(size_t)i * 4]);
    }
    EXPECT_GT(hi - lo, 0.2f);
}

TEST(ProceduralTextureScene, WithoutATargetItDrawsIntoTheBoundFramebufferOnly)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    ProceduralTextureScene scene("shaders/raymarch/proc_hull_plates.glsl", owner.gl, Size, 0);
    EXPECT_EQ(scene.framebuffer, 0u);
    EXPECT_EQ(scene.renderbuffer, 0u);
    CallerState caller;
    scene.renderToTexture(*owner.window, owner.camera);   // nothing to draw into
    EXPECT_EQ(owner.target->pixel(5, 5), 0u);
    owner.frame(scene);
    caller.expectKept();
    EXPECT_NE(owner.target->pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(UnsequencedFilters, OnlyReloadAndSaveAct)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    BrightPassFilter filter(owner.gl, Size);
    GLContext::Program* before = owner.gl->getProgram("bright_pass_filter");
    for (S32 code : {0, 2, 6, 7, 11, 15, 17, 18})
        owner.act(filter, code);
    EXPECT_EQ(owner.gl->getProgram("bright_pass_filter"), before);
    EXPECT_NE(access("bright_pass_filter.png", F_OK), 0);
    owner.act(filter, ActionCode_ReloadShaders);
    EXPECT_NE(owner.gl->getProgram("bright_pass_filter"), before);
}

} // namespace
