#include "runtime/SyncTrack.hpp"
#include "platform/File.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FW {

namespace {

constexpr size_t KeyBytes = 9;
// Keys are read in chunks; the array grows with what the file really holds, so a count
// field of 2^64 - 1 in a 20-byte file costs no more than the file itself.
constexpr size_t KeysPerChunk = 512;
constexpr U64 FirstCapacity = 4096;
// Rows are distinct S32 values and indices are handed out as S32: more keys than this
// cannot be a real track.
constexpr U64 MaxKeys = (U64)INT32_MAX;

S32 readS32LE(const unsigned char* p)
{
    U32 v = (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
    S32 s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

F32 readF32LE(const unsigned char* p)
{
    U32 v = (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
    F32 f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

void writeU32LE(unsigned char* p, U32 v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

void clearKeys(SyncTrack* track)
{
    std::free(track->keys);
    track->keys = nullptr;
    track->keyCount = 0;
}

// Index of the first key that breaks strictly ascending order, or 0 when there is none.
// Equal rows are rejected too: the pair would divide by a zero row distance.
U64 firstUnsortedKey(const TrackKey* keys, U64 count)
{
    for (U64 i = 1; i < count; ++i)
        if (keys[i].row <= keys[i - 1].row)
            return i;
    return 0;
}

// readTrackFile, telling why a file could not be opened.
S32 readTrackFileOpened(SyncTrack* track, const char* path, FileOpen& status);

} // namespace

SyncDevice* createSyncDevice(const char* basePath)
{
    if (!basePath)
        return nullptr;
    SyncDevice* device = (SyncDevice*)std::malloc(sizeof(SyncDevice));
    if (!device)
        return nullptr;
    device->basePath = strdup(basePath);
    device->tracks = nullptr;
    device->trackCount = 0;
    if (!device->basePath) {
        std::free(device);
        return nullptr;
    }
    return device;
}

S32 createSyncTrack(SyncDevice* device, const char* name)
{
    if (!device || !name)
        return -1;
    S32 count = (S32)device->trackCount;
    if (count < 0 || count == INT32_MAX)
        return -1;

    SyncTrack* track = (SyncTrack*)std::malloc(sizeof(SyncTrack));
    if (!track)
        return -1;
    track->name = strdup(name);
    track->keys = nullptr;
    track->keyCount = 0;
    // Grow the array before counting the track, so a failure leaves the list as it was.
    SyncTrack** grown = track->name
        ? (SyncTrack**)std::realloc(device->tracks, sizeof(SyncTrack*) * ((size_t)count + 1))
        : nullptr;
    if (!grown) {
        std::free(track->name);
        std::free(track);
        return -1;
    }
    device->tracks = grown;
    device->tracks[count] = track;
    device->trackCount = (S64)count + 1;
    return count;
}

const SyncTrack* getSyncTrack(SyncDevice* device, const char* name)
{
    if (!device || !name)
        return nullptr;
    S32 count = (S32)device->trackCount;
    for (S32 i = 0; i < count; ++i)
        if (std::strcmp(device->tracks[i]->name, name) == 0)
            return device->tracks[i];

    S32 index = createSyncTrack(device, name);
    if (index < 0)
        return nullptr;
    SyncTrack* track = device->tracks[index];

    // One static buffer: getSyncTrack is only ever called from the main thread.
    static char path[SyncTrackMaxPath + 1];
    int n = std::snprintf(path, sizeof path, "%s_%s.track", device->basePath, name);
    if (n < 0 || n > SyncTrackMaxPath) {
        // A cut path could name some other file; better no keys and a word on it.
        std::fprintf(stderr, "track \"%s\": file path longer than %d characters, track has no keys\n",
                     name, (int)SyncTrackMaxPath);
        return track;
    }
    // The tracks are all fetched at start-up: each missing file is said once, there, since
    // its track of zeros looks like any other on screen.
    FileOpen status = FileOpen::Opened;
    if (readTrackFileOpened(track, path, status) == TrackFile_CannotOpen)
        std::fprintf(stderr, "%s: %s, track is 0 at every row\n", path,
                     status == FileOpen::Missing      ? "missing"
                     : status == FileOpen::NotRegular ? "not a regular file"
                                                      : "cannot be opened");
    return track;
}

S32 readTrackFile(SyncTrack* track, const char* path)
{
    FileOpen status;
    return readTrackFileOpened(track, path, status);
}

namespace {

// Keys the lookup takes as they are but that make a value no frame can show: said once
// per file, each kind with its first key, so a black frame can be traced to its track.
void reportOddKeys(const char* path, const TrackKey* keys, U64 count)
{
    U64 nonFinite = 0, unknown = 0, farApart = 0, firstNonFinite = 0, firstUnknown = 0, firstFarApart = 0;
    for (U64 i = 0; i < count; ++i) {
        if (!std::isfinite(keys[i].value) && nonFinite++ == 0)
            firstNonFinite = i;
        // The last key's type is never used.
        if (i + 1 < count && (keys[i].type < (S32)KeyType::Step || keys[i].type > (S32)KeyType::Quadratic) &&
            unknown++ == 0)
            firstUnknown = i;
        // Two finite values whose difference no float holds (3e38 after -3e38): the moving
        // forms give infinities and NaN between them.
        const bool moves = keys[i].type >= (S32)KeyType::Linear && keys[i].type <= (S32)KeyType::Quadratic;
        if (i + 1 < count && moves && std::isfinite(keys[i].value) && std::isfinite(keys[i + 1].value) &&
            !std::isfinite(keys[i + 1].value - keys[i].value) && farApart++ == 0)
            firstFarApart = i;
    }
    if (nonFinite)
        std::fprintf(stderr, "%s: %llu key%s with a value that is not a finite number (first: key %llu at row %d, %g)\n",
                     path, (unsigned long long)nonFinite, nonFinite == 1 ? "" : "s",
                     (unsigned long long)firstNonFinite, keys[firstNonFinite].row, (double)keys[firstNonFinite].value);
    if (unknown)
        std::fprintf(stderr, "%s: %llu key%s of unknown type (first: key %llu at row %d, type %d), "
                     "rows up to the next key give 0\n",
                     path, (unsigned long long)unknown, unknown == 1 ? "" : "s", (unsigned long long)firstUnknown,
                     keys[firstUnknown].row, keys[firstUnknown].type);
    if (farApart)
        std::fprintf(stderr, "%s: %llu key%s whose value is too far from the next one's for the interpolation "
                     "(first: key %llu at row %d, %g, then %g), rows up to the next key give no finite number\n",
                     path, (unsigned long long)farApart, farApart == 1 ? "" : "s", (unsigned long long)firstFarApart,
                     keys[firstFarApart].row, (double)keys[firstFarApart].value,
                     (double)keys[firstFarApart + 1].value);
}

S32 readTrackFileOpened(SyncTrack* track, const char* path, FileOpen& status)
{
    status = FileOpen::Failed;
    if (!track || !path)
        return TrackFile_CannotOpen;
    clearKeys(track);

    FILE* f = openRegularFile(path, status);
    if (!f)
        return TrackFile_CannotOpen;

    unsigned char head[8];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) {
        std::fclose(f);
        std::fprintf(stderr, "%s: shorter than its 8-byte key count, track has no keys\n", path);
        return TrackFile_Damaged;
    }
    U64 declared = 0;
    for (int b = 7; b >= 0; --b)
        declared = (declared << 8) | head[b];
    U64 wanted = declared < MaxKeys ? declared : MaxKeys;

    S32 result = TrackFile_Read;
    TrackKey* keys = nullptr;
    U64 capacity = 0;
    U64 count = 0;
    unsigned char chunk[KeysPerChunk * KeyBytes];
    bool shortFile = false;
    bool outOfMemory = false;
    while (count < wanted) {
        U64 left = wanted - count;
        size_t ask = left < KeysPerChunk ? (size_t)left : KeysPerChunk;
        size_t got = std::fread(chunk, KeyBytes, ask, f);
        if (count + got > capacity) {
            U64 grown = capacity ? capacity * 2 : FirstCapacity;
            if (grown > wanted)
                grown = wanted;
            TrackKey* bigger = (TrackKey*)std::realloc(keys, (size_t)grown * sizeof(TrackKey));
            if (!bigger) {
                outOfMemory = true;
                break;
            }
            keys = bigger;
            capacity = grown;
        }
        for (size_t k = 0; k < got; ++k) {
            const unsigned char* p = chunk + k * KeyBytes;
            TrackKey& key = keys[count + k];
            key.row = readS32LE(p);
            key.value = readF32LE(p + 4);
            key.type = (S32)(S8)p[8];
        }
        count += got;
        if (got < ask) {
            shortFile = true;
            break;
        }
    }
    std::fclose(f);

    const char* shortage = outOfMemory ? "out of memory while reading its keys"
                           : shortFile ? "file ends before its last key"
                           : wanted < declared ? "absurd key count"
                                               : nullptr;
    U64 bad = firstUnsortedKey(keys, count);
    if (bad) {
        // The lookup relies on the order: wrong values would go unnoticed, 0 does not.
        std::fprintf(stderr, "%s: keys not in ascending row order (key %llu at row %d follows row %d)%s%s, "
                     "track has no keys\n",
                     path, (unsigned long long)bad, keys[bad].row, keys[bad - 1].row,
                     shortage ? " and " : "", shortage ? shortage : "");
        std::free(keys);
        return TrackFile_Damaged;
    }
    if (shortage) {
        std::fprintf(stderr, "%s: %s; keeping the %llu whole keys read of %llu declared\n", path, shortage,
                     (unsigned long long)count, (unsigned long long)declared);
        result = TrackFile_Damaged;
    }

    reportOddKeys(path, keys, count);
    if (count == 0) {
        std::free(keys);
        keys = nullptr;
    } else if (count < capacity) {
        TrackKey* exact = (TrackKey*)std::realloc(keys, (size_t)count * sizeof(TrackKey));
        if (exact)
            keys = exact;
    }
    track->keys = keys;
    track->keyCount = count;
    return result;
}

} // namespace

F32 getTrackValue(const SyncTrack* track, F64 row)
{
    if (!track || track->keyCount == 0 || !track->keys)
        return 0.0f;
    const TrackKey* keys = track->keys;
    const U64 n = track->keyCount;

    // NaN and rows whose floor is no S32 count as lying before the first key; checked
    // before the conversion, which would be undefined for them.
    if (!(row >= -2147483648.0 && row < 2147483648.0))
        return keys[0].value;
    const S32 r = (S32)std::floor(row);

    U64 lo = 0;
    U64 hi = n;
    S64 i = -1;
    bool found = false;
    while (lo < hi) {
        U64 mid = lo + (hi - lo) / 2;
        if (keys[mid].row < r)
            lo = mid + 1;
        else if (keys[mid].row > r)
            hi = mid;
        else {
            i = (S64)mid;
            found = true;
            break;
        }
    }
    if (!found)
        i = (S64)lo - 1;

    if (i < 0)
        return keys[0].value;
    if ((U64)i + 1 >= n)
        return keys[n - 1].value;

    const TrackKey& k0 = keys[i];
    const TrackKey& k1 = keys[i + 1];
    // Row distance in double: two S32 rows can be further apart than an S32 holds.
    const F64 t = (row - (F64)k0.row) / ((F64)k1.row - (F64)k0.row);
    const F64 d = (F64)(F32)(k1.value - k0.value);
    switch (k0.type) {
    case (S32)KeyType::Step:
        return k0.value;
    case (S32)KeyType::Linear:
        return (F32)(t * d + (F64)k0.value);
    case (S32)KeyType::Smooth:
        return (F32)(t * t * (3.0 - 2.0 * t) * d + (F64)k0.value);
    case (S32)KeyType::Quadratic:
        return (F32)(std::pow(t, 2.0) * d + (F64)k0.value);
    default:
        return 0.0f;
    }
}

S32 findTrackKey(const SyncTrack* track, S32 row)
{
    if (!track || track->keyCount == 0 || !track->keys)
        return -1;
    U64 lo = 0;
    U64 hi = track->keyCount;
    while (lo < hi) {
        U64 mid = lo + (hi - lo) / 2;
        if (track->keys[mid].row < row)
            lo = mid + 1;
        else if (track->keys[mid].row > row)
            hi = mid;
        else
            return (S32)mid;
    }
    return ~(S32)lo;
}

void destroySyncTracks(SyncDevice* device)
{
    if (!device)
        return;
    S32 count = (S32)device->trackCount;
    for (S32 i = 0; i < count; ++i) {
        SyncTrack* track = device->tracks[i];
        std::free(track->name);
        std::free(track->keys);
        std::free(track);
    }
    std::free(device->tracks);
    device->tracks = nullptr;
    device->trackCount = 0;
}

void destroySyncDevice(SyncDevice* device)
{
    if (!device)
        return;
    std::free(device->basePath);
    destroySyncTracks(device);
    std::free(device);
}

bool writeTrackFile(const char* path, const TrackKey* keys, U64 keyCount)
{
    if (!path || (keyCount && !keys))
        return false;
    U64 bad = firstUnsortedKey(keys, keyCount);
    if (bad) {
        std::fprintf(stderr, "%s: not written, key %llu at row %d does not follow row %d\n", path,
                     (unsigned long long)bad, keys[bad].row, keys[bad - 1].row);
        return false;
    }
    for (U64 i = 0; i < keyCount; ++i) {
        if (keys[i].type < -128 || keys[i].type > 127) {
            std::fprintf(stderr, "%s: not written, key %llu has type %d, which no byte holds\n", path,
                         (unsigned long long)i, keys[i].type);
            return false;
        }
    }

    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot be opened for writing\n", path);
        return false;
    }
    unsigned char buf[KeysPerChunk * KeyBytes];
    bool ok = true;
    U64 count = keyCount;
    for (int b = 0; b < 8; ++b)
        buf[b] = (unsigned char)(count >> (8 * b));
    ok = std::fwrite(buf, 1, 8, f) == 8;
    size_t used = 0;
    for (U64 i = 0; i < keyCount && ok; ++i) {
        unsigned char* p = buf + used;
        U32 row;
        U32 value;
        std::memcpy(&row, &keys[i].row, 4);
        std::memcpy(&value, &keys[i].value, 4);
        writeU32LE(p, row);
        writeU32LE(p + 4, value);
        p[8] = (unsigned char)(S8)keys[i].type;
        used += KeyBytes;
        if (used == sizeof buf || i + 1 == keyCount) {
            ok = std::fwrite(buf, 1, used, f) == used;
            used = 0;
        }
    }
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "%s: writing failed\n", path);
    return ok;
}

} // namespace FW
