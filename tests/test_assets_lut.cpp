// The committed colour-grading tables: their size and layout, the exact identity, that
// each grade is a distinct, well-behaved mapping, and that tool_lut would write the same.
#include "platform/Image.hpp"
#include "platform/Types.hpp"
#include "tools/lut/LutGrades.hpp"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace FW;

namespace {

std::string tablePath(int t) { return "assets/color_grading/" + std::to_string(t) + ".png"; }

// The table's pixels as 8-bit RGB, first row first.
std::vector<unsigned char> loadTable(int t, unsigned& w, unsigned& h)
{
    std::vector<unsigned char> px;
    unsigned err = lodepng::decode(px, w, h, tablePath(t), LCT_RGB, 8);
    EXPECT_EQ(err, 0u) << tablePath(t) << ": " << lodepng_error_text(err);
    return px;
}

const unsigned char* texel(const std::vector<unsigned char>& px, int x, int y, int z)
{
    return &px[((size_t)(32 * z + y) * 32 + x) * 3];
}

double lumaOf(const unsigned char* p) { return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0; }

} // namespace

TEST(AssetsLut, EveryTableIs32By1024AndImportsAsRgb)
{
    for (int t = 0; t < 6; ++t) {
        std::unique_ptr<Image> img(importImage(tablePath(t).c_str()));
        ASSERT_TRUE(img) << tablePath(t) << ": " << (getError() ? getError() : "");
        EXPECT_EQ(img->getSize(), Vec2i(32, 1024)) << tablePath(t);
        // Three bytes a texel: the tone mapper uploads the pixels exactly as they lie.
        EXPECT_EQ(img->getFormat(), ImageFormat_R8G8B8) << tablePath(t);
        EXPECT_EQ(img->getByteSize(), (size_t)32 * 1024 * 3) << tablePath(t);
    }
}

TEST(AssetsLut, TableZeroIsTheExactIdentity)
{
    unsigned w, h;
    std::vector<unsigned char> px = loadTable(0, w, h);
    ASSERT_EQ(w, 32u);
    ASSERT_EQ(h, 1024u);
    for (int z = 0; z < 32; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const unsigned char* p = texel(px, x, y, z);
                ASSERT_EQ(p[0], (unsigned char)std::lround(x * 255.0 / 31.0)) << x << " " << y << " " << z;
                ASSERT_EQ(p[1], (unsigned char)std::lround(y * 255.0 / 31.0)) << x << " " << y << " " << z;
                ASSERT_EQ(p[2], (unsigned char)std::lround(z * 255.0 / 31.0)) << x << " " << y << " " << z;
            }
    // Red runs along a row, green down the rows of a slice, blue from slice to slice.
    EXPECT_EQ(texel(px, 31, 0, 0)[0], 255);
    EXPECT_EQ(px[31 * 3 + 0], 255);        // first row, last pixel: pure red
    EXPECT_EQ(px[(31 * 32) * 3 + 1], 255); // row 31, first pixel: pure green
    EXPECT_EQ(px[(32 * 32) * 3 + 2], 8);   // row 32 starts the second slice: blue 1/31
}

TEST(AssetsLut, GradesAreDistinctFromTheIdentityAndFromEachOther)
{
    std::vector<std::vector<unsigned char>> tables;
    for (int t = 0; t < 6; ++t) {
        unsigned w, h;
        tables.push_back(loadTable(t, w, h));
    }
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b) {
            double diff = 0;
            for (size_t i = 0; i < tables[a].size(); ++i)
                diff += std::fabs((double)tables[a][i] - tables[b][i]);
            diff /= tables[a].size();
            // A mean of several steps per channel: a look anyone would tell apart.
            EXPECT_GT(diff, 4.0) << "tables " << a << " and " << b;
        }
}

TEST(AssetsLut, GradesKeepTheGreyRampInOrderAndTheEndsNearBlackAndWhite)
{
    for (int t = 1; t < 6; ++t) {
        unsigned w, h;
        std::vector<unsigned char> px = loadTable(t, w, h);
        double previous = -1;
        for (int i = 0; i < 32; ++i) {
            double l = lumaOf(texel(px, i, i, i));
            EXPECT_GE(l, previous - 1e-9) << "table " << t << " grey " << i;
            previous = l;
        }
        EXPECT_LT(lumaOf(texel(px, 0, 0, 0)), 0.12) << "table " << t;
        EXPECT_GT(lumaOf(texel(px, 31, 31, 31)), 0.8) << "table " << t;
        // Every channel, alone, stays in order too: a brighter input never goes darker.
        for (int c = 0; c < 3; ++c)
            for (int i = 1; i < 32; ++i) {
                int a[3] = {12, 12, 12}, b[3] = {12, 12, 12};
                a[c] = i - 1;
                b[c] = i;
                EXPECT_LE(texel(px, a[0], a[1], a[2])[c], texel(px, b[0], b[1], b[2])[c] + 1)
                    << "table " << t << " channel " << c << " step " << i;
            }
    }
}

TEST(AssetsLut, TheCommittedTablesAreWhatTheToolWrites)
{
    for (int t = 0; t < 6; ++t) {
        unsigned w, h;
        std::vector<unsigned char> px = loadTable(t, w, h);
        EXPECT_TRUE(px == lut::buildTable(t)) << tablePath(t) << " is stale: run build/tools/lut/tool_lut";
    }
}
