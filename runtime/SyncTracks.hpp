#pragma once
// The track table and the music clock: one F32 per track, refreshed once per frame from
// the playback position of the music, read directly by the application, the scenes and
// the tone mapper.
#include "platform/Bass.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTrackList.hpp"

namespace FW {

// The timeline advances 20 rows per second of music.
constexpr F64 SyncRowsPerSecond = 20.0;

#define VELMORA_DECLARE_SYNC_TRACK(name) \
    extern F32 g_track_##name;           \
    extern const SyncTrack* g_trackHandle_##name;
VELMORA_SYNC_TRACKS(VELMORA_DECLARE_SYNC_TRACK)
#undef VELMORA_DECLARE_SYNC_TRACK

#define VELMORA_COUNT_SYNC_TRACK(name) +1
constexpr S32 SyncTrackCount = 0 VELMORA_SYNC_TRACKS(VELMORA_COUNT_SYNC_TRACK);
#undef VELMORA_COUNT_SYNC_TRACK

// The same table by index (registration order), for code that walks every track.
extern const char* const g_syncTrackNames[SyncTrackCount];
extern F32* const g_syncTrackValues[SyncTrackCount];
extern const SyncTrack** const g_syncTrackHandles[SyncTrackCount];

// Track indices in the order each frame evaluates them: registration order, except that
// rocket_triangles, sub_off, sub_expl, rr_alpha, cam_time, cam_idx follow wa_p_size and
// bloom_offset precedes bloom_thre. Every value comes from the same row, so the order
// changes no result; it is kept as the production has always run it.
extern const S32 g_syncTrackEvaluationOrder[SyncTrackCount];

// Index of the named track, or -1.
S32 findSyncTrackIndex(const char* name);

// Fetches all tracks from the device (each file is read here, once) into the handles.
// Out of memory prints "out of memory" and exits with code 1, as a failed device does.
// The stream is not used.
void registerSyncTracks(SyncDevice* device, HSTREAM music);

// The row the music is at: seconds of its playback position x 20.
F64 musicRow(HSTREAM music);

// Once per frame: row = seconds of music x 20, then every g_track_<name> at that row.
// The device is not used; the handles are.
void updateSyncTracks(SyncDevice* device, HSTREAM music);

// The evaluation part of updateSyncTracks, at a row of the caller's choosing.
void evaluateSyncTracks(F64 row);

} // namespace FW
