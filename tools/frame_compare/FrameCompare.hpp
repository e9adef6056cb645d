#pragma once
// How alike two frames of the production are, as a person would judge them from a distance:
// the ratio of their mean luminance, and the largest difference of mean luminance in any
// cell of a coarse grid. Both look past where each particle sits, which differs from run to
// run (the scenes scatter their particles from a clock-seeded generator), and both catch a
// lost light: a missing shaft or glow darkens the whole frame and, more so, its cells.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tool {

struct FrameTolerance {
    double ratio = 0.05;   // the mean luminances may differ by this share
    double cell = 0.08;    // and a cell's mean luminance (0 to 1) by this much
};

const int CompareCellsX = 10, CompareCellsY = 6;

struct FrameDifference {
    double referenceMean = 0.0, otherMean = 0.0;   // luminance 0 to 1
    double ratio = 1.0;                            // otherMean / referenceMean
    double cell = 0.0;                             // the largest cell difference
    int cellX = 0, cellY = 0;                      // where it is, (0, 0) at the first row's left
    bool sameSize = true;
};

// Rec. 709 luminance of 8-bit display values, 0 to 1.
inline double pixelLuminance(const uint8_t* rgba)
{
    return (0.2126 * rgba[0] + 0.7152 * rgba[1] + 0.0722 * rgba[2]) / 255.0;
}

// The mean luminance of each cell of the grid over an RGBA8 image, row by row.
inline std::vector<double> cellLuminance(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<double> sum((size_t)(CompareCellsX * CompareCellsY), 0.0);
    std::vector<int> count(sum.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t c = (size_t)((y * CompareCellsY / height) * CompareCellsX + x * CompareCellsX / width);
            sum[c] += pixelLuminance(&rgba[((size_t)y * width + x) * 4]);
            ++count[c];
        }
    for (size_t c = 0; c < sum.size(); ++c)
        sum[c] = count[c] ? sum[c] / count[c] : 0.0;
    return sum;
}

inline FrameDifference compareFrames(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& other,
                                     int width, int height)
{
    FrameDifference d;
    if (width <= 0 || height <= 0 || reference.size() != (size_t)width * height * 4 || other.size() != reference.size()) {
        d.sameSize = false;
        return d;
    }
    const std::vector<double> a = cellLuminance(reference, width, height), b = cellLuminance(other, width, height);
    for (int cy = 0; cy < CompareCellsY; ++cy)
        for (int cx = 0; cx < CompareCellsX; ++cx) {
            const double diff = std::fabs(a[(size_t)(cy * CompareCellsX + cx)] - b[(size_t)(cy * CompareCellsX + cx)]);
            if (diff > d.cell) {
                d.cell = diff;
                d.cellX = cx;
                d.cellY = cy;
            }
        }
    double sa = 0.0, sb = 0.0;
    for (size_t i = 0; i < reference.size(); i += 4) {
        sa += pixelLuminance(&reference[i]);
        sb += pixelLuminance(&other[i]);
    }
    d.referenceMean = sa / ((double)width * height);
    d.otherMean = sb / ((double)width * height);
    // Two black frames are alike; a black one against a lit one is not.
    d.ratio = d.referenceMean > 0.0 ? d.otherMean / d.referenceMean : (d.otherMean > 0.0 ? INFINITY : 1.0);
    return d;
}

inline bool framesAlike(const FrameDifference& d, const FrameTolerance& t)
{
    return d.sameSize && std::fabs(d.ratio - 1.0) <= t.ratio && d.cell <= t.cell;
}

} // namespace tool
