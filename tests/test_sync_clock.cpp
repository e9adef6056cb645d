// The music clock: updateSyncTracks reads the stream's position through the audio layer.
#include "platform/Bass.hpp"
#include "runtime/SyncTracks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FW;

namespace {

HSTREAM openTestStream()
{
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr))
        return 0;
    const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/data/silence_3s.mp3";
    return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
}

} // namespace

TEST(SyncClock, RowIsTheStreamPositionTimesTwenty)
{
    HSTREAM music = openTestStream();
    ASSERT_NE(music, 0u) << "audio layer could not open the test stream";

    // Track i rises linearly from 10 i at row 50 to 10 i + 10 at row 51.
    std::vector<std::vector<TrackKey>> keys(SyncTrackCount);
    std::vector<SyncTrack> tracks(SyncTrackCount);
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        keys[i] = {{0, -1.0f, 0}, {50, 10.0f * i, 1}, {51, 10.0f * i + 10.0f, 0}};
        tracks[i] = SyncTrack{const_cast<char*>(g_syncTrackNames[i]), keys[i].data(), 3};
        *g_syncTrackHandles[i] = &tracks[i];
    }

    bassTestSetPosition(music, 2.5);
    updateSyncTracks(nullptr, music);
    for (S32 i = 0; i < SyncTrackCount; ++i)
        EXPECT_EQ(*g_syncTrackValues[i], 10.0f * i) << g_syncTrackNames[i] << " at 2.5 s";

    // 2.525 s is row 50.5: halfway, in every track at once. The audio layer positions on
    // whole sample frames, so the row is 50.5 to within a frame (1/882 of a row).
    bassTestSetPosition(music, 2.525);
    updateSyncTracks(nullptr, music);
    for (S32 i = 0; i < SyncTrackCount; ++i)
        EXPECT_NEAR(*g_syncTrackValues[i], 10.0f * i + 5.0f, 0.02f) << g_syncTrackNames[i] << " at 2.525 s";

    bassTestSetPosition(music, 0.0);
    updateSyncTracks(nullptr, music);
    for (S32 i = 0; i < SyncTrackCount; ++i)
        EXPECT_EQ(*g_syncTrackValues[i], -1.0f) << g_syncTrackNames[i] << " at 0 s";

    // Back to the middle, then a handle the audio layer does not know: its error position
    // must not interpolate anything, every track takes its first key.
    bassTestSetPosition(music, 2.525);
    updateSyncTracks(nullptr, music);
    updateSyncTracks(nullptr, music + 1000);
    for (S32 i = 0; i < SyncTrackCount; ++i)
        EXPECT_EQ(*g_syncTrackValues[i], -1.0f) << g_syncTrackNames[i] << " with a bad handle";

    for (S32 i = 0; i < SyncTrackCount; ++i)
        *g_syncTrackHandles[i] = nullptr;
}
