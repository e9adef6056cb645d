#include "runtime/SyncTracks.hpp"

#include <cstdlib>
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

void registerSyncTracks(SyncDevice* device, HSTREAM music)
{
    (void)music;
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        const SyncTrack* track = getSyncTrack(device, g_syncTrackNames[i]);
        if (!track) {
            // Every reader relies on a handle; without one the production cannot run.
            FW::printf("out of memory\n");
            std::exit(1);
        }
        *g_syncTrackHandles[i] = track;
    }
}

void evaluateSyncTracks(F64 row)
{
    // Written out per track rather than through the tables: no indirection in the frame.
#define VELMORA_EVALUATE_SYNC_TRACK(name) g_track_##name = getTrackValue(g_trackHandle_##name, row);
    VELMORA_SYNC_TRACKS(VELMORA_EVALUATE_SYNC_TRACK)
#undef VELMORA_EVALUATE_SYNC_TRACK
}

} // namespace FW
