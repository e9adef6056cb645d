// Gaussian blur: energy and symmetry of one bright texel, edges that keep their value,
// the pass structure, and two instances of different sizes sharing one program name.
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "tests/support/GLTest.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace FW;

namespace {

// The kernel's reach in texels from the centre in one pass.
const int OnePassReach = 3;

class BlurTest : public vtest::GLTest {
protected:
    void SetUp() override
    {
        openWindow();
        openTexturePool();
    }
    // An image that is 0 everywhere but one texel (all four channels 1).
    static std::vector<F32> impulse(Vec2i size, Vec2i at)
    {
        std::vector<F32> px((size_t)(size.x * size.y * 4), 0.0f);
        for (int c = 0; c < 4; ++c)
            px[(size_t)((at.y * size.x + at.x) * 4 + c)] = 1.0f;
        return px;
    }

    // Checks that the blurred impulse kept its energy, is mirror-symmetric about the
    // impulse in x, in y and across the diagonal, falls off from the centre out to
    // `reach` texels (3 for one pass of the kernel, 3 more for each further pass), and is
    // wide.
    static void checkBlurredImpulse(const std::vector<F32>& px, Vec2i size, Vec2i at, const char* what,
                                    int reach = OnePassReach)
    {
        auto v = [&](int x, int y) { return px[(size_t)((y * size.x + x) * 4)]; };
        double sum = 0.0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                sum += v(x, y);
        EXPECT_NEAR(sum, 1.0, 2e-3) << what;
        const int R = reach + 2;
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx) {
                float c = v(at.x + dx, at.y + dy);
                EXPECT_NEAR(c, v(at.x - dx, at.y + dy), 2e-4) << what << " x mirror " << dx << "," << dy;
                EXPECT_NEAR(c, v(at.x + dx, at.y - dy), 2e-4) << what << " y mirror " << dx << "," << dy;
                EXPECT_NEAR(c, v(at.x + dy, at.y + dx), 2e-4) << what << " diagonal " << dx << "," << dy;
            }
        for (int d = 0; d < reach; ++d)
            EXPECT_GT(v(at.x + d, at.y), v(at.x + d + 1, at.y)) << what << " falls off at " << d;
        EXPECT_GT(v(at.x + reach, at.y), 0.0f) << what << " reaches " << reach;
        EXPECT_NEAR(v(at.x + reach + 1, at.y), 0.0f, 1e-7) << what << " ends after " << reach;
        // Separable: the value at (dx, dy) is the product of the row and column profiles.
        float c0 = v(at.x, at.y);
        for (int d = 1; d <= reach; ++d)
            EXPECT_NEAR(v(at.x + d, at.y + d) * c0, v(at.x + d, at.y) * v(at.x, at.y + d), 2e-5) << what;
        // Wide: a clear share of the energy lies at the edge of the reach.
        EXPECT_GT(v(at.x + reach, at.y), 0.015f * c0) << what;
        EXPECT_LT(c0, 0.06f) << what;
        // All four channels alike.
        for (int c = 1; c < 4; ++c)
            EXPECT_NEAR(px[(size_t)((at.y * size.x + at.x) * 4 + c)], c0, 1e-6) << what;
    }
};

TEST_F(BlurTest, ASingleBrightTexelSpreadsSymmetricallyAndKeepsItsEnergy)
{
    const Vec2i size(48, 48);
    GaussianBlur blur(gl, size);
    GLuint in = texture(size), out = texture(size);
    std::vector<F32> src = impulse(size, Vec2i(24, 24));
    upload(in, size, src);
    blur.apply(gl, in, out, 1);
    checkBlurredImpulse(download(out, size), size, Vec2i(24, 24), "one pass");
    EXPECT_EQ(download(in, size), src);   // the input is never written
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(BlurTest, EdgesKeepTheirValue)
{
    // A constant image stays constant right up to its border: the taps never reach past
    // the edge texel.
    const Vec2i size(20, 12);
    GaussianBlur blur(gl, size);
    GLuint in = texture(size), out = texture(size);
    upload(in, size, std::vector<F32>((size_t)(size.x * size.y * 4), 0.75f));
    blur.apply(gl, in, out, 2);
    std::vector<F32> px = download(out, size);
    for (size_t i = 0; i < px.size(); ++i)
        ASSERT_NEAR(px[i], 0.75f, 1e-4) << "texel " << i / 4;
}

TEST_F(BlurTest, TwoInstancesOfDifferentSizesBothBlurCorrectly)
{
    const Vec2i big(64, 40), small(32, 28);
    GaussianBlur first(gl, big);
    GLContext::Program* firstProgram = gl->getProgram("gaus_blur_1_pass");
    GaussianBlur second(gl, small);   // replaces the shared program
    EXPECT_NE(gl->getProgram("gaus_blur_1_pass"), firstProgram);

    GLuint inBig = texture(big), outBig = texture(big);
    GLuint inSmall = texture(small), outSmall = texture(small);
    upload(inBig, big, impulse(big, Vec2i(30, 20)));
    upload(inSmall, small, impulse(small, Vec2i(15, 14)));
    first.apply(gl, inBig, outBig, 1);
    second.apply(gl, inSmall, outSmall, 1);
    checkBlurredImpulse(download(outBig, big), big, Vec2i(30, 20), "first instance");
    checkBlurredImpulse(download(outSmall, small), small, Vec2i(15, 14), "second instance");
    // And in the other order once more.
    first.apply(gl, inBig, outBig, 1);
    checkBlurredImpulse(download(outBig, big), big, Vec2i(30, 20), "first instance again");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(BlurTest, NoPassLeavesTheOutputButStillSetsTheWrapModes)
{
    const Vec2i size(16, 16);
    GaussianBlur blur(gl, size);
    GLuint in = texture(size), out = texture(size);
    std::vector<F32> before((size_t)(16 * 16 * 4), 0.3f);
    upload(out, size, before);
    upload(in, size, impulse(size, Vec2i(8, 8)));
    for (S32 passes : {0, -3}) {
        blur.apply(gl, in, out, passes);
        EXPECT_EQ(download(out, size), before) << passes;
    }
    for (GLuint t : {in, out, blur.tempTexture}) {
        glBindTexture(GL_TEXTURE_2D, t);
        GLint s = 0, tt = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
        EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(tt, GL_CLAMP_TO_EDGE);
    }
}

TEST_F(BlurTest, TwoPassesBlurTheOutputAgain)
{
    const Vec2i size(64, 64);
    const Vec2i at(32, 32);
    GaussianBlur blur(gl, size);
    GLuint in = texture(size), once = texture(size), twice = texture(size);
    upload(in, size, impulse(size, at));
    blur.apply(gl, in, once, 1);
    blur.apply(gl, in, twice, 2);
    std::vector<F32> a = download(once, size), b = download(twice, size);
    checkBlurredImpulse(b, size, at, "two passes", 2 * OnePassReach);
    // The variance of two passes is twice that of one.
    auto variance = [&](const std::vector<F32>& px) {
        double s = 0.0, m = 0.0;
        for (int x = 0; x < size.x; ++x) {
            double v = px[(size_t)((at.y * size.x + x) * 4)];
            s += v;
            m += v * (x - at.x) * (x - at.x);
        }
        return m / s;
    };
    EXPECT_NEAR(variance(b) / variance(a), 2.0, 0.05);
}

TEST_F(BlurTest, LeavesFramebufferZeroAndItsOwnViewport)
{
    const Vec2i size(24, 10);
    GaussianBlur blur(gl, size);
    EXPECT_EQ(blur.programName, "gaus_blur_1_pass");
    EXPECT_EQ(blur.size, size);
    EXPECT_NE(blur.framebuffer, 0u);
    EXPECT_EQ(g_texturePool->count, 1u);
    EXPECT_EQ(g_texturePool->entries[0].glTexture, blur.tempTexture);
    GLuint in = texture(size), out = texture(size);
    glViewport(0, 0, 32, 32);
    blur.apply(gl, in, out, 1);
    GLint fb = -1, vp[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(fb, 0);
    EXPECT_EQ(vp[2], size.x);
    EXPECT_EQ(vp[3], size.y);
}

// Variance along x of an image (sum of value times squared distance from `at`, over the
// sum), and the largest step between a texel and the mean of its two row neighbours, over
// the centre value: a comb of texels would show as large steps.
struct Spread { double variance, sum, ripple; };

Spread measureSpread(const std::vector<F32>& px, Vec2i size, Vec2i at)
{
    Spread s{0.0, 0.0, 0.0};
    double moment = 0.0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            double v = px[(size_t)((y * size.x + x) * 4)];
            s.sum += v;
            moment += v * (x - at.x) * (x - at.x);
        }
    s.variance = moment / s.sum;
    double c0 = px[(size_t)((at.y * size.x + at.x) * 4)];
    for (int x = 1; x + 1 < size.x; ++x) {
        size_t i = (size_t)((at.y * size.x + x) * 4);
        double mid = 0.5 * (px[i - 4] + px[i + 4]);
        s.ripple = std::max(s.ripple, std::fabs(px[i] - mid) / c0);
    }
    return s;
}

TEST_F(BlurTest, ASpreadBlurIsAsManyTimesWiderWithTheSameTapsAndNoComb)
{
    // The same passes spread 3 times (a 1080-line screen) reach 3 times as far: 9 times the
    // variance, the energy kept, and smooth, though every pass after the first reads taps
    // three texels or more apart.
    const Vec2i size(160, 160), at(80, 80);
    const S32 passes = 5;
    GaussianBlur blur(gl, size);
    GLuint in = texture(size), out = texture(size);
    upload(in, size, impulse(size, at));
    blur.apply(gl, in, out, passes);
    Spread one = measureSpread(download(out, size), size, at);
    blur.spread = 3.0f;
    blur.apply(gl, in, out, passes);
    Spread three = measureSpread(download(out, size), size, at);
    EXPECT_NEAR(one.sum, 1.0, 1e-3);
    EXPECT_NEAR(three.sum, 1.0, 1e-3);
    EXPECT_NEAR(three.variance / one.variance, 9.0, 0.9);
    EXPECT_LT(three.ripple, 0.02) << "the taps left a comb";
}

TEST(BlurSpacing, PassesAddUpToTheSpreadSquaredAndTheFirstOfSeveralStaysAtOneTexel)
{
    struct Case { S32 passes; F32 spread; };
    const Case cases[] = {{1, 1.0f}, {1, 3.0f}, {2, 2.0f}, {5, 3.0f}, {6, 1.5f}, {5, 1.0f}, {3, 0.5f}, {4, 0.0f}};
    for (const Case& c : cases) {
        F32 s = c.spread > 1.0f ? c.spread : 1.0f;
        if (c.spread > 0.0f && c.spread < 1.0f)
            s = c.spread;
        double sum = 0.0;
        for (S32 p = 0; p < c.passes; ++p)
            sum += (double)blurPassSpacing(p, c.passes, c.spread) * blurPassSpacing(p, c.passes, c.spread);
        EXPECT_NEAR(sum, (double)c.passes * s * s, 1e-4) << c.passes << " passes, spread " << c.spread;
        if (c.passes > 1 && c.spread > 1.0f) {
            EXPECT_EQ(blurPassSpacing(0, c.passes, c.spread), 1.0f) << c.passes << " passes, spread " << c.spread;
        }
    }
}

} // namespace

namespace {

// The sum of a pass's weights over its taps.
double kernelSum(const BlurPassKernel& k)
{
    double s = k.weights[0];
    for (int i = 1; i <= k.reach; ++i)
        s += 2.0 * (double)k.weights[i];
    return s;
}

} // namespace

TEST(BlurKernels, SeveralPassesKeepTheWidthOfTheOnePassKernelRepeatedWithFewerFetches)
{
    for (S32 passes = 1; passes <= 9; ++passes) {
        double variance = 0.0;
        int fetches = 0;
        for (S32 p = 0; p < passes; ++p) {
            BlurPassKernel k = blurPassKernel(p, passes, 1.0f);
            ASSERT_GE(k.reach, 0) << passes << " passes, pass " << p;
            ASSERT_LE(k.reach, 3) << passes << " passes, pass " << p;
            EXPECT_NEAR(kernelSum(k), 1.0, 1e-6) << passes << " passes, pass " << p;
            for (int i = 0; i < k.reach; ++i)
                EXPECT_GE(k.weights[i], k.weights[i + 1]) << passes << " passes, pass " << p << ", tap " << i;
            EXPECT_GT(k.weights[k.reach], 0.0f) << passes << " passes, pass " << p;
            // The first pass reads every texel, so it fills the comb of the later ones.
            if (p == 0) {
                EXPECT_EQ(k.spacing, 1.0f) << passes << " passes";
            }
            variance += (double)blurKernelVariance(k);
            fetches += 2 * k.reach + 1;
        }
        EXPECT_NEAR(variance, passes * (double)BlurPassVariance, 1e-4) << passes << " passes";
        if (passes > 1) {
            EXPECT_LE(fetches, 5 * passes) << passes << " passes";
        }
    }
    // Every course of several passes reads a comb of texels in its later passes; together
    // they pass nothing at half and a quarter of the texel rate, where a comb would show.
    for (S32 passes = 2; passes <= 9; ++passes)
        for (double omega : {3.14159265358979, 1.5707963267949}) {
            double response = 1.0;
            int fetches = 0;
            for (S32 p = 0; p < passes; ++p) {
                BlurPassKernel k = blurPassKernel(p, passes, 1.0f);
                double h = k.weights[0];
                for (int i = 1; i <= k.reach; ++i)
                    h += 2.0 * k.weights[i] * std::cos(omega * i * k.spacing);
                response *= h;
                fetches += 2 * k.reach + 1;
            }
            EXPECT_NEAR(response, 0.0, 1e-6) << passes << " passes at " << omega;
            // Up to eight passes (the scenes use two, three, five and six): five taps in the
            // first pass, three in the later ones and five in the last of fewer than five;
            // from five on, three-tap passes until the width is made up, then copies.
            static const int Fetches[9] = {0, 0, 10, 13, 16, 15, 18, 19, 20};
            if (passes <= 8) {
                EXPECT_EQ(fetches, Fetches[passes]) << passes << " passes";
            }
        }
    // One pass, and every pass at other spreads, is the seven-tap kernel.
    for (F32 spread : {1.0f, 2.0f}) {
        BlurPassKernel k = blurPassKernel(0, spread == 1.0f ? 1 : 4, spread);
        EXPECT_EQ(k.reach, 3);
        EXPECT_NEAR((double)blurKernelVariance(k), BlurPassVariance, 1e-5);
    }
}

TEST_F(BlurTest, SixPassesAreAsWideAndAsSmoothAsSixSevenTapPasses)
{
    // The under-water and final light shafts: six passes, the later ones two texels apart,
    // against the seven-tap kernel in every pass (a spread a hair over 1 keeps every tap).
    const Vec2i size(160, 160), at(80, 80);
    GaussianBlur blur(gl, size);
    GLuint in = texture(size), out = texture(size);
    upload(in, size, impulse(size, at));
    blur.apply(gl, in, out, 6);
    Spread ours = measureSpread(download(out, size), size, at);
    blur.spread = 1.0001f;
    blur.apply(gl, in, out, 6);
    Spread seven = measureSpread(download(out, size), size, at);
    EXPECT_NEAR(ours.sum, 1.0, 1e-3);
    EXPECT_NEAR(ours.variance, 6.0 * BlurPassVariance, 0.01 * 6.0 * BlurPassVariance);
    EXPECT_NEAR(ours.variance, seven.variance, 0.01 * seven.variance);
    // What is left is the Gaussian's own curvature at its peak, not a comb.
    EXPECT_LT(ours.ripple, seven.ripple + 0.005) << "the taps left a comb";
}
