// The music clock, apart from the track table so that the tools and the fuzz target can use
// the table without the audio layer.
#include "runtime/SyncTracks.hpp"

namespace FW {

F64 musicRow(HSTREAM music)
{
    QWORD pos = BASS_ChannelGetPosition(music, BASS_POS_BYTE);
    F64 seconds = BASS_ChannelBytes2Seconds(music, pos);
    // Neither rounded nor clamped: fractional rows interpolate, and an error position
    // (negative seconds) gives every track its first key.
    return seconds * SyncRowsPerSecond;
}

void updateSyncTracks(SyncDevice* device, HSTREAM music)
{
    (void)device;
    evaluateSyncTracks(musicRow(music));
}

} // namespace FW
