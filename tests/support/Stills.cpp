/*
 * Reads PNG frames into float RGB pictures and compares them by block averaging, mean luminance
 * and mean absolute difference. It also finds one music time per scene from the committed
 * scene_index track: sceneTimes samples the track every five rows and keeps each scene's first and
 * last row.
 */
#include "tests/support/Stills.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include <cmath>
#include <cstdlib>
#include <lodepng.h>

namespace vtest {

const char* const SceneNames[SceneCount] = {"logo", "under-water", "space", "tunnel", "final"};

bool readPicture(const std::string& path, Picture& out)
{
    unsigned char* data = nullptr;
    if (lodepng_decode24_file(&data, &out.w, &out.h, path.c_str()) != 0)
        return false;
    // Each byte becomes 0..1; lodepng's buffer is freed once copied.
    out.rgb.resize((size_t)out.w * out.h * 3);
    for (size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = data[i] / 255.0f;
    free(data);
    return true;
}

Picture boxReduce(const Picture& p, int f)
{
    Picture r;
    r.w = p.w / f;
    r.h = p.h / f;
    r.rgb.assign((size_t)r.w * r.h * 3, 0.0f);
    // Only whole blocks are read: for a 65-wide picture and f = 2, r.w is 32 and column 64 is
    // dropped.
    for (unsigned y = 0; y < r.h * f; ++y)
        for (unsigned x = 0; x < r.w * f; ++x)
            for (int c = 0; c < 3; ++c)
                r.rgb[((size_t)(y / f) * r.w + x / f) * 3 + c] += p.rgb[((size_t)y * p.w + x) * 3 + c] / (float)(f * f);
    return r;
}

double meanLuminance(const Picture& p)
{
    double sum = 0.0;
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        sum += 0.2126 * p.rgb[i] + 0.7152 * p.rgb[i + 1] + 0.0722 * p.rgb[i + 2];
    return sum / (double)(p.w * p.h);
}

double meanAbsDifference(const Picture& a, const Picture& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::fabs(a.rgb[i] - b.rgb[i]);
    return sum / (double)a.rgb.size();
}

bool sceneTimes(const std::string& repo, double out[SceneCount], double fraction)
{
    FW::SyncDevice* dev = FW::createSyncDevice((repo + "/rocket/sync").c_str());
    if (!dev)
        return false;
    const FW::SyncTrack* track = FW::getSyncTrack(dev, "scene_index");
    double first[SceneCount], last[SceneCount];
    for (int k = 0; k < SceneCount; ++k)
        first[k] = last[k] = -1.0;
    // Samples every five rows over 400 seconds of music; a value of 2.7 counts for scene 2, while
    // negatives and values of 5 or more are passed over.
    for (double row = 0.0; row < 400.0 * FW::SyncRowsPerSecond; row += 5.0) {
        float s = FW::getTrackValue(track, row);
        int k = (int)std::floor(s);
        if (s < 0.0f || k >= SceneCount)
            continue;
        if (first[k] < 0.0)
            first[k] = row;
        last[k] = row;
    }
    FW::destroySyncDevice(dev);
    for (int k = 0; k < SceneCount; ++k) {
        // One scene never seen makes the whole result false.
        if (first[k] < 0.0)
            return false;
        // With fraction 0.5, a scene first seen at row 100 and last at row 300 gives row 200, then
        // divided by rows per second.
        out[k] = (first[k] + fraction * (last[k] - first[k])) / FW::SyncRowsPerSecond;
    }
    return true;
}

} // namespace vtest
