/*
 * Turns the track list macro into one F32 value and one track handle per track, plus three
 * index-aligned tables of names, value addresses and handle addresses. registerSyncTracks must run
 * first: until then every handle is null, so evaluateSyncTracks writes 0 to each value.
 */
#include "runtime/SyncTracks.hpp"

#include <cstring>

namespace FW {

#define VELMORA_DEFINE_SYNC_TRACK(name) \
    F32 g_track_##name = 0.0f;          \
    const SyncTrack* g_trackHandle_##name = nullptr;
VELMORA_SYNC_TRACKS(VELMORA_DEFINE_SYNC_TRACK)
#undef VELMORA_DEFINE_SYNC_TRACK

#define VELMORA_SYNC_TRACK_NAME(name) #name,
const char* const g_syncTrackNames[SyncTrackCount] = {VELMORA_SYNC_TRACKS(VELMORA_SYNC_TRACK_NAME)};
#undef VELMORA_SYNC_TRACK_NAME

// Each table expands the same list in the same order, so index i names, holds and fetches the same
// track in all three.
#define VELMORA_SYNC_TRACK_VALUE(name) &g_track_##name,
F32* const g_syncTrackValues[SyncTrackCount] = {VELMORA_SYNC_TRACKS(VELMORA_SYNC_TRACK_VALUE)};
#undef VELMORA_SYNC_TRACK_VALUE

#define VELMORA_SYNC_TRACK_HANDLE(name) &g_trackHandle_##name,
const SyncTrack** const g_syncTrackHandles[SyncTrackCount] = {VELMORA_SYNC_TRACKS(VELMORA_SYNC_TRACK_HANDLE)};
#undef VELMORA_SYNC_TRACK_HANDLE

S32 findSyncTrackIndex(const char* name)
{
    if (!name)
        return -1;
    for (S32 i = 0; i < SyncTrackCount; ++i)
        if (std::strcmp(g_syncTrackNames[i], name) == 0)
            return i;
    return -1;
}

// Walks the names in table order; a second call finds each track already on the device by name and
// reads no file again.
void registerSyncTracks(SyncDevice* device, HSTREAM music)
{
    (void)music;
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        const SyncTrack* track = getSyncTrack(device, g_syncTrackNames[i]);
        if (!track) {
            // Every reader relies on a handle; without one the production cannot run.
            exitWithMessage("out of memory\n");
        }
        *g_syncTrackHandles[i] = track;
    }
}

// Every index from 0 to 73 appears exactly once, so each call refreshes each of those values once.
const S32 g_syncTrackEvaluationOrder[SyncTrackCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
    17, 16, 18, 19, 15, 20,
    21, 22, 23, 25, 24,
    26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
    50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73,
};

// Values are overwritten in place at the one given row; a track whose handle is still null yields
// 0.
void evaluateSyncTracks(F64 row)
{
    for (S32 i : g_syncTrackEvaluationOrder)
        *g_syncTrackValues[i] = getTrackValue(*g_syncTrackHandles[i], row);
}

} // namespace FW
