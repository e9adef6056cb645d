#pragma once
// The animation-track player: a small registry of named keyframe tracks, each loaded once
// from its own binary file and evaluated at a fractional row (20 rows per second of music).
//
// Plain data and free functions on the C heap, so the records can be inspected, filled by
// hand in tests and freed in one place.
//
// Track file, little-endian, no header or padding:
//   U64 key count N, then N keys of 9 bytes each: S32 row, F32 value, S8 key type.
// Keys are stored in strictly ascending row order; the lookup relies on it.
#include "platform/Types.hpp"

namespace FW {

// How the value moves from a key to the next one. Any other stored value evaluates to 0.
enum class KeyType : S32 {
    Step = 0,       // hold the value until the next key
    Linear = 1,
    Smooth = 2,     // smoothstep
    Quadratic = 3,  // t squared
};

struct TrackKey {
    S32 row;
    F32 value;
    S32 type;  // a KeyType, kept as the raw sign-extended byte so unknown types survive
};

struct SyncTrack {
    char* name;      // owned copy
    TrackKey* keys;  // owned; null when the track has no keys
    U64 keyCount;
};

struct SyncDevice {
    char* basePath;      // owned copy, e.g. "rocket/sync"
    SyncTrack** tracks;  // owned; the array may move as it grows, the tracks never do
    S64 trackCount;      // the operations use its low 32 bits as a signed count
};

// Results of readTrackFile.
enum : S32 {
    TrackFile_Read = 0,        // every key of the file was kept
    TrackFile_CannotOpen = 1,  // missing, or no regular file: the track is left without keys
                               // (silently here; getSyncTrack says so)
    TrackFile_Damaged = 2,     // opened, but short, unsorted or too big to hold; the track keeps
                               // what could be trusted (possibly nothing) and stderr says which file
};

// The longest file path (without its terminating zero) a track can be read from.
constexpr S32 SyncTrackMaxPath = 259;

// A device with a copy of the base path and no tracks; null when memory runs out.
SyncDevice* createSyncDevice(const char* basePath);

// The track of that name; on its first request it is created and read from
// basePath + "_" + name + ".track" (a missing file gives a track without keys, and a line
// on stderr naming it; so do values that are not finite numbers, neighbours too far apart to
// interpolate between, and unknown key types).
// Null only for a null device or name, or when memory runs out.
const SyncTrack* getSyncTrack(SyncDevice* device, const char* name);

// The track's value at the fractional row. 0 for a track without keys (or null). Rows
// before the first key, NaN and rows outside the S32 range give the first key's value.
F32 getTrackValue(const SyncTrack* track, F64 row);

// Appends an empty track (copy of the name, no keys); its index, or -1 when memory runs out
// (the list is then unchanged).
S32 createSyncTrack(SyncDevice* device, const char* name);

// Replaces the track's keys with those of the file; see the TrackFile_* results.
S32 readTrackFile(SyncTrack* track, const char* path);

// Index of the key at exactly that row, else the bitwise complement of the index where
// such a key would be inserted; -1 for a track without keys.
S32 findTrackKey(const SyncTrack* track, S32 row);

// Frees every track (name, keys, record) and the array; the device keeps no tracks.
void destroySyncTracks(SyncDevice* device);
void destroySyncDevice(SyncDevice* device);

// Writes a track file. Refuses (false, message on stderr) keys that are not in strictly
// ascending row order or whose type does not fit the file's byte, so every file it writes
// reads back as it was given. False too when the file cannot be written.
bool writeTrackFile(const char* path, const TrackKey* keys, U64 keyCount);

} // namespace FW
