// libFuzzer target: any bytes as a track file. The reader must neither crash nor keep keys
// the file does not hold, and what it keeps must be sorted so the lookup stays right.
#include "runtime/SyncTrack.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

using namespace FW;

namespace {

int g_file = -1;
int g_devNull = -1;
char g_path[64];

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader takes a path; a memory file behind /proc keeps the disk out of the loop.
    g_file = memfd_create("track", 0);
    if (g_file < 0)
        std::abort();
    std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_file);
    g_devNull = open("/dev/null", O_WRONLY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(g_file, 0) != 0 || (size && pwrite(g_file, data, size, 0) != (ssize_t)size))
        std::abort();

    // Damaged files are the point here: keep their one-line messages off the fuzzer's log.
    std::fflush(stderr);
    int savedErr = dup(2);
    dup2(g_devNull, 2);
    SyncTrack track = {nullptr, nullptr, 0};
    S32 result = readTrackFile(&track, g_path);
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);

    U64 declared = 0;
    if (size >= 8)
        for (int b = 7; b >= 0; --b)
            declared = (declared << 8) | data[b];
    U64 present = size >= 8 ? (size - 8) / 9 : 0;

    check(result == TrackFile_Read || result == TrackFile_Damaged);
    check(track.keyCount <= present && track.keyCount <= declared);
    check((track.keyCount == 0) == (track.keys == nullptr));
    if (result == TrackFile_Read)
        check(size >= 8 && track.keyCount == declared);
    for (U64 i = 0; i < track.keyCount; ++i) {
        const uint8_t* p = data + 8 + 9 * i;
        S32 row;
        std::memcpy(&row, p, 4);
        check(track.keys[i].row == row && track.keys[i].type == (S32)(int8_t)p[8]);
        check(i == 0 || track.keys[i - 1].row < track.keys[i].row);
    }

    const F64 rows[] = {std::numeric_limits<F64>::quiet_NaN(), -1e300, -1.0, 0.0, 0.5, 10.25,
                        1e5, 2147483647.75, 1e300};
    for (F64 row : rows)
        (void)getTrackValue(&track, row);
    for (U64 i = 0; i < track.keyCount && i < 64; ++i) {
        check(findTrackKey(&track, track.keys[i].row) == (S32)i);
        const TrackKey& key = track.keys[i];
        F32 v = getTrackValue(&track, (F64)key.row);
        // At a key's own row t = 0: every known type gives the key's value (unless the
        // difference to the next key overflows, where 0 x inf is NaN), an unknown type 0,
        // and the last key holds whatever its type.
        if (i + 1 == track.keyCount) {
            check(std::memcmp(&v, &key.value, 4) == 0);
        } else if (key.type < 0 || key.type > 3) {
            check(v == 0.0f);
        } else if (std::isfinite(track.keys[i + 1].value - key.value) && !std::isnan(key.value)) {
            check(v == key.value);
        }
    }
    std::free(track.keys);
    return 0;
}
