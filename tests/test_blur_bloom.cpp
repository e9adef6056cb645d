// Multi-level bloom: the bright pass and its threshold, the level count, the state it
// leaves, and two instances sharing the two program names.
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "tests/support/GLTest.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/MultiLevelBloom.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace FW;

namespace {

class BloomTest : public vtest::GLTest {
protected:
    void SetUp() override
    {
        openWindow();
        openTexturePool();
    }
    static void fill(GLuint tex, Vec2i size, F32 value)
    {
        upload(tex, size, std::vector<F32>((size_t)(size.x * size.y * 4), value));
    }
    static GLint numLevelsUniform(const MultiLevelBloom& b)
    {
        GLuint p = b.combineProgram->getHandle();
        GLint v = -100;
        glGetUniformiv(p, glGetUniformLocation(p, "numLevels"), &v);
        return v;
    }
};

TEST_F(BloomTest, ConstructionTakesFiveLevelsAndADepthTextureFromThePool)
{
    const Vec2i half(20, 12);
    GLuint out = texture(half);
    MultiLevelBloom bloom(gl, out, half.x, half.y);
    EXPECT_EQ(bloom.output, out);
    EXPECT_EQ(bloom.width, half.x);
    EXPECT_EQ(bloom.height, half.y);
    // out, then five levels, the depth texture and the blur's temporary.
    ASSERT_EQ(g_texturePool->count, 8u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bloom.levels[i], g_texturePool->entries[1 + i].glTexture);
        EXPECT_EQ(g_texturePool->entries[1 + i].desc.internalFormat, GL_RGBA32F);
    }
    EXPECT_EQ(g_texturePool->entries[6].desc.internalFormat, GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(bloom.target->getTexture(0), out);
    EXPECT_EQ(bloom.blur->size, half);
    EXPECT_EQ(gl->getProgram("new_bloom_brightpass"), bloom.brightPassProgram);
    EXPECT_EQ(gl->getProgram("new_bloom_combine"), bloom.combineProgram);
    GLint vao = -1, buf = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buf);
    EXPECT_EQ(vao, 0);
    EXPECT_EQ(buf, 0);
    glBindBuffer(GL_ARRAY_BUFFER, bloom.quadVbo);
    GLint bytes = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(bytes, 64);
}

TEST_F(BloomTest, TheBrightPassKeepsWhatIsAboveTheThresholdScaledByLuminance)
{
    // A full-size input into a half-size output, as in the frame.
    const Vec2i full(40, 24), half(20, 12);
    GLuint in = texture(full), out = texture(half);
    MultiLevelBloom bloom(gl, out, half.x, half.y);
    struct Case { F32 input, luminance, threshold; F32 expected; };
    const Case cases[] = {
        {2.0f, 0.5f, 1.0f, 0.5f},    // half of it is above the threshold, at half strength
        {3.0f, 1.0f, 1.0f, 2.0f},
        {0.2f, 1.0f, 1.0f, 0.0f},    // below the knee: nothing
        {2.0f, 0.0f, 1.0f, 0.0f},    // no strength: nothing
        {1.0f, 1.0f, 1.0f, 0.125f},  // right at the threshold: the soft knee's middle
        {0.5f, 2.0f, 0.0f, 1.0f},    // threshold 0: everything, doubled
    };
    for (const Case& c : cases) {
        fill(in, full, c.input);
        bloom.apply(gl, in, 4, c.luminance, c.threshold, 1.0f);
        std::vector<F32> px = download(out, half);
        // A constant picture stays constant through every blur level and the combine,
        // right to the edges.
        for (size_t i = 0; i < px.size(); i += 4)
            ASSERT_NEAR(px[i], c.expected, 1e-3f + 1e-3f * c.expected)
                << "input " << c.input << " luminance " << c.luminance << " threshold " << c.threshold
                << " texel " << i / 4;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(BloomTest, ANaNOrInfiniteInputPixelDoesNotFloodTheGlow)
{
    const Vec2i full(40, 24), half(20, 12);
    GLuint in = texture(full), out = texture(half);
    MultiLevelBloom bloom(gl, out, half.x, half.y);
    std::vector<F32> px((size_t)(full.x * full.y * 4), 0.0f);
    px[(size_t)((12 * full.x + 20) * 4)] = std::numeric_limits<F32>::quiet_NaN();
    px[(size_t)((5 * full.x + 5) * 4 + 1)] = std::numeric_limits<F32>::infinity();
    glBindTexture(GL_TEXTURE_2D, in);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, full.x, full.y, GL_RGBA, GL_FLOAT, px.data());
    bloom.apply(gl, in, 4, 1.0f, 0.5f, 1.0f);
    std::vector<F32> glow = download(out, half);
    for (size_t i = 0; i < glow.size(); ++i) {
        if (i % 4 != 3) {
            ASSERT_TRUE(std::isfinite(glow[i]) && glow[i] >= 0.0f && glow[i] < 1.0f) << glow[i];
        }
    }
}

TEST_F(BloomTest, TheLevelCountIsCappedAtFiveAndMayBeZero)
{
    const Vec2i half(16, 10);
    GLuint in = texture(half), out = texture(half);
    MultiLevelBloom bloom(gl, out, half.x, half.y);
    fill(in, half, 3.0f);
    struct Case { S32 levels; GLint uniform; F32 expected; };
    const Case cases[] = {{7, 5, 2.0f}, {5, 5, 2.0f}, {1, 1, 2.0f}, {0, 0, 0.0f}, {-2, -2, 0.0f}};
    for (const Case& c : cases) {
        for (GLuint l : bloom.levels)
            fill(l, half, 0.0f);
        bloom.apply(gl, in, c.levels, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(numLevelsUniform(bloom), c.uniform) << c.levels;
        EXPECT_NEAR(download(out, half)[0], c.expected, 1e-3f) << c.levels;
        // The blur chain ran exactly min(levels, 5) levels.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(download(bloom.levels[i], half)[0], i < c.uniform ? 2.0f : 0.0f, 1e-3f)
                << c.levels << " level " << i;
    }
}

// The glow of `used` levels as the combine builds it: the widest level at 0.777 and the
// next at the rest, each half from its centre texel and half from a ring of eight texels
// turned a sixteenth of a turn off the x axis, at radius 2.35 and 1.5 times 1.9 sqrt(i + 1).
std::vector<F32> expectedGlow(const std::vector<std::vector<F32>>& level, Vec2i size, S32 used)
{
    std::vector<F32> out((size_t)(size.x * size.y * 4), 0.0f);
    for (S32 i = used - 2; i < used; ++i) {
        const bool widest = i == used - 1;
        const F32 weight = widest ? 0.777f : 0.223f;
        const F32 radius = (widest ? 2.35f : 1.5f) * 1.9f * std::sqrt((F32)(i + 1));
        for (S32 y = 0; y < size.y; ++y)
            for (S32 x = 0; x < size.x; ++x)
                for (S32 k = 0; k <= 8; ++k) {
                    const F32 a = 3.14159265f * (0.125f + 0.25f * (F32)(k - 1));
                    const F32 r = k == 0 ? 0.0f : radius;
                    const S32 tx = std::min(std::max(x + (S32)std::lround(std::cos(a) * r), 0), size.x - 1);
                    const S32 ty = std::min(std::max(y + (S32)std::lround(std::sin(a) * r), 0), size.y - 1);
                    const F32 w = weight * (k == 0 ? 0.5f : 0.0625f);
                    for (S32 c = 0; c < 3; ++c)
                        out[(size_t)((y * size.x + x) * 4 + c)] += w * level[(size_t)i][(size_t)((ty * size.x + tx) * 4 + c)];
                }
    }
    return out;
}

TEST_F(BloomTest, EveryLevelCountGlowsFromItsTwoWidestLevelsWithRings)
{
    // One bright texel off centre: the rings show as distinct copies only where the levels
    // are not yet smooth, so each tap's place and weight count. Four levels take their own
    // program; the others the general one.
    const Vec2i half(48, 32);
    GLuint in = texture(half), out = texture(half);
    MultiLevelBloom bloom(gl, out, half.x, half.y);
    std::vector<F32> spot((size_t)(half.x * half.y * 4), 0.0f);
    for (S32 c = 0; c < 3; ++c)
        spot[(size_t)((13 * half.x + 21) * 4 + c)] = 40.0f;
    upload(in, half, spot);
    for (S32 used : {2, 3, 4, 5}) {
        bloom.apply(gl, in, used, 1.0f, 0.5f, 0.25f);
        std::vector<std::vector<F32>> level;
        for (S32 i = 0; i < used; ++i)
            level.push_back(download(bloom.levels[i], half));
        std::vector<F32> want = expectedGlow(level, half, used), got = download(out, half);
        F32 peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < want.size(); i += 4) {
            peak = std::max(peak, want[i]);
            worst = std::max(worst, std::fabs(got[i] - want[i]));
        }
        EXPECT_GT(peak, 0.0f) << used << " levels";
        EXPECT_LT(worst, 1e-4f * peak + 1e-6f) << used << " levels";
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(BloomTest, LeavesTheDepthTestOnAndTheWindowFramebufferBound)
{
    const Vec2i half(16, 10);
    GLuint in = texture(half), out = texture(half);
    MultiLevelBloom bloom(gl, out, half.x, half.y);
    for (bool before : {false, true}) {
        if (before)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        bloom.apply(gl, in, 4, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
        GLint fb = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
        EXPECT_EQ(fb, 0);
    }
}

TEST_F(BloomTest, TheCombineLeavesLevelIOnUnitIAndTheLastUnitActive)
{
    // Nothing is reset after the combine: the next pass chooses its own units.
    const Vec2i half(16, 10);
    GLuint in = texture(half), out = texture(half);
    MultiLevelBloom bloom(gl, out, half.x, half.y);
    for (S32 n : {4, 5, 2}) {
        bloom.apply(gl, in, n, 1.0f, 1.0f, 1.0f);
        GLint unit = -1;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        EXPECT_EQ(unit, (GLint)(GL_TEXTURE0 + n - 1)) << n;
        for (S32 i = 0; i < n; ++i) {
            glActiveTexture((GLenum)(GL_TEXTURE0 + i));
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ((GLuint)bound, bloom.levels[i]) << n << " unit " << i;
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(BloomTest, TwoBloomsOfDifferentSizesBothWorkAfterTheSecondReplacedThePrograms)
{
    const Vec2i a(20, 12), b(12, 8);
    GLuint inA = texture(a), outA = texture(a), inB = texture(b), outB = texture(b);
    MultiLevelBloom first(gl, outA, a.x, a.y);
    MultiLevelBloom second(gl, outB, b.x, b.y);   // registers the two names again
    fill(inA, a, 3.0f);
    fill(inB, b, 2.0f);
    first.apply(gl, inA, 4, 1.0f, 1.0f, 1.0f);
    second.apply(gl, inB, 4, 1.0f, 1.0f, 1.0f);
    first.apply(gl, inA, 4, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    std::vector<F32> pa = download(outA, a);
    for (size_t i = 0; i < pa.size(); i += 4)
        ASSERT_NEAR(pa[i], 2.0f, 1e-3f);
    std::vector<F32> pb = download(outB, b);
    for (size_t i = 0; i < pb.size(); i += 4)
        ASSERT_NEAR(pb[i], 1.0f, 1e-3f);
    EXPECT_EQ(first.brightPassProgram, gl->getProgram("new_bloom_brightpass"));
}

TEST(BloomSpacing, EveryLevelFromTheSecondIsSpreadSquaredTimesAsWide)
{
    // Level i, blurred i + 1 times one texel apart on a 360-line screen, keeps i + 1 times
    // the variance of one pass, times spread squared, from level 1 on (the combine reads only
    // the widest); level 0 stays one texel apart, so the later, wider-spaced taps leave no comb.
    for (F32 spread : {1.0f, 1.5f, 2.0f, 3.0f, 6.0f}) {
        double variance = 0.0;
        for (S32 i = 0; i < MultiLevelBloom::MaxLevels; ++i) {
            F32 s = bloomLevelSpacing(i, spread);
            variance += (double)s * s;
            if (i == 0) {
                EXPECT_EQ(s, 1.0f) << "spread " << spread;
            } else {
                EXPECT_NEAR(variance, (i + 1) * (double)spread * spread, 1e-4) << "level " << i << ", spread " << spread;
            }
        }
    }
    // Screens below the reference keep the tuned spacing.
    EXPECT_EQ(bloomLevelSpacing(3, 0.5f), 1.0f);
}

TEST(BloomKernels, FromThreeLevelsTheShownLevelsKeepTheirWidthsWithFewerTaps)
{
    // Level i of three or more, on a 360-line screen: i + 1 times the one-pass variance
    // from level 1 on, level 0 dense, every kernel normalised and falling off.
    for (S32 levels = 3; levels <= MultiLevelBloom::MaxLevels; ++levels) {
        double variance = 0.0;
        for (S32 i = 0; i < levels; ++i) {
            BlurPassKernel k = bloomLevelKernel(i, levels, 1.0f);
            double sum = k.weights[0];
            for (int t = 1; t <= k.reach; ++t)
                sum += 2.0 * k.weights[t];
            EXPECT_NEAR(sum, 1.0, 1e-6) << "level " << i << " of " << levels;
            for (int t = 0; t < k.reach; ++t)
                EXPECT_GE(k.weights[t], k.weights[t + 1]) << "level " << i << " of " << levels;
            EXPECT_LE(k.reach, 2) << "level " << i << " of " << levels;
            variance += blurKernelVariance(k);
            if (i == 0) {
                EXPECT_EQ(k.spacing, 1.0f);
            } else {
                EXPECT_NEAR(variance, (i + 1) * (double)BlurPassVariance, 1e-4) << "level " << i << " of " << levels;
            }
        }
    }
    // Fewer levels show level 0, and taller screens space their taps: seven taps a level.
    for (S32 levels : {1, 2, 4}) {
        F32 spread = levels == 4 ? 2.0f : 1.0f;
        for (S32 i = 0; i < levels; ++i) {
            BlurPassKernel k = bloomLevelKernel(i, levels, spread);
            EXPECT_EQ(k.reach, 3);
            EXPECT_EQ(k.spacing, bloomLevelSpacing(i, spread));
        }
    }
}

} // namespace
