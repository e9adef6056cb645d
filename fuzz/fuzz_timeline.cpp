// libFuzzer target: any text as a timeline source. The compiler must either accept it with
// keys a track file can hold, or reject it with messages; never crash or hang.
#include "runtime/SyncTimeline.hpp"
#include "runtime/SyncTracks.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace FW;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Timeline timeline;
    std::string errors;
    bool ok = parseTimeline(text, "fuzz", timeline, errors);
    if (ok != errors.empty() || (S32)timeline.tracks.size() != SyncTrackCount)
        __builtin_trap();
    if (!ok)
        return 0;
    for (const std::vector<TrackKey>& keys : timeline.tracks)
        for (size_t i = 0; i < keys.size(); ++i)
            if (!std::isfinite(keys[i].value) || keys[i].type < 0 || keys[i].type > 3 ||
                (i > 0 && keys[i - 1].row >= keys[i].row))
                __builtin_trap();
    return 0;
}
