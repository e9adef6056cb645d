// The table of the production's 74 tracks: names, registration and evaluation.
#include "runtime/SyncTracks.hpp"

#include "tests/support/TempDir.hpp"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace FW;
namespace fs = std::filesystem;

// Tests the table of 74 sync tracks: names by index and lookup by name, the per-index pointer
// tables to the value and handle globals, the evaluation-order permutation, registration through a
// SyncDevice from one file per track, and evaluation at a row into every global. Handles and
// values are process-wide globals, so each test that points handles at its own tracks sets them
// back to nullptr before returning. The zero-before-first-frame test depends on this, because it
// expects every handle to still be null.
TEST(SyncTrackTable, SeventyFourNamesInRegistrationOrder)
{
    // ASSERT rather than EXPECT: the fixed indices below reach 73, and with a shorter table they
    // would index past its end.
    ASSERT_EQ(SyncTrackCount, 74);
    // Spot checks spread across the table, both ends included; each one is tested both ways, as
    // the name at the index and as the index found for the name.
    const struct { S32 index; const char* name; } fixed[] = {
        {0, "simStep"}, {1, "curlStep"}, {2, "logoDT"}, {7, "fade_out"}, {8, "scene_index"},
        {9, "color_LUT"}, {14, "wa_p_size"}, {15, "cam_time"}, {20, "cam_idx"}, {23, "bloom_lumi"},
        {24, "bloom_thre"}, {25, "bloom_offset"}, {26, "exposure"}, {32, "godray_weight"},
        {33, "sdf_1"}, {42, "sdf_10"}, {48, "sdf_16"}, {49, "attractorPower"}, {51, "overlay_idx"},
        {52, "overlay_a"}, {55, "fade_color"}, {56, "fov"}, {61, "p_update_from"}, {72, "inv_mod"},
        {73, "inv_scale"},
    };
    for (auto f : fixed) {
        EXPECT_STREQ(g_syncTrackNames[f.index], f.name) << f.index;
        EXPECT_EQ(findSyncTrackIndex(f.name), f.index) << f.name;
    }
    // The sdf group fills indices 33 to 48 in order, so the suffix is i - 32; for example, index
    // 42 gives "sdf_10".
    for (S32 i = 33; i <= 48; ++i)
        EXPECT_EQ(std::string(g_syncTrackNames[i]), "sdf_" + std::to_string(i - 32));
    // A set of all names has 74 entries only if no two indices share a name; otherwise lookup by
    // name could reach only one of them.
    std::set<std::string> unique(g_syncTrackNames, g_syncTrackNames + SyncTrackCount);
    EXPECT_EQ(unique.size(), 74u);
    // Both an unknown name and a null pointer return -1 instead of failing.
    EXPECT_EQ(findSyncTrackIndex("no_such_track"), -1);
    EXPECT_EQ(findSyncTrackIndex(nullptr), -1);

    // The tables by index point at the globals by name.
    EXPECT_EQ(g_syncTrackValues[8], &g_track_scene_index);
    // Both tables hold addresses of the named globals, so a write through g_syncTrackValues[i] is
    // a write to g_track_<name>.
    EXPECT_EQ(g_syncTrackValues[56], &g_track_fov);
    EXPECT_EQ(g_syncTrackHandles[26], &g_trackHandle_exposure);
    EXPECT_EQ(g_syncTrackHandles[73], &g_trackHandle_inv_scale);
}

TEST(SyncTrackTable, EvaluationOrderVisitsEveryTrackOnce)
{
    // Registration order, but the under-water group comes right after wa_p_size in its own
    // order, and bloom_offset before bloom_thre.
    std::vector<std::string> order;
    // Each entry is checked to be in range before it is used to index the name table.
    for (S32 i : g_syncTrackEvaluationOrder) {
        ASSERT_GE(i, 0);
        ASSERT_LT(i, SyncTrackCount);
        order.push_back(g_syncTrackNames[i]);
    }
    const std::vector<std::string> middle = {"wa_p_size", "rocket_triangles", "sub_off", "sub_expl",
                                             "rr_alpha", "cam_time", "cam_idx", "ribbon_start",
                                             "ribbon_end", "bloom_lumi", "bloom_offset", "bloom_thre",
                                             "exposure"};
    // Positions 14 to 26, which are 13 entries, hold the reordered middle; wa_p_size at 14 and
    // exposure at 26 keep their own indices.
    EXPECT_EQ(std::vector<std::string>(order.begin() + 14, order.begin() + 27), middle);
    // Every position outside 15..25 must map to itself.
    for (S32 k = 0; k < SyncTrackCount; ++k) {
        if (k < 15 || k > 25) {
            EXPECT_EQ(g_syncTrackEvaluationOrder[k], k) << "position " << k;
        }
    }
    // All entries are in range, so 74 distinct names make the order a permutation: no track is
    // skipped and none is evaluated twice.
    std::set<std::string> unique(order.begin(), order.end());
    EXPECT_EQ(unique.size(), (size_t)SyncTrackCount);
}

// Relies on no earlier test leaving a value or a handle set.
TEST(SyncTrackTable, EveryValueIsZeroBeforeTheFirstFrame)
{
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        EXPECT_EQ(*g_syncTrackValues[i], 0.0f) << g_syncTrackNames[i];
        EXPECT_EQ(*g_syncTrackHandles[i], nullptr) << g_syncTrackNames[i];
    }
    // Unregistered handles evaluate like tracks without keys.
    evaluateSyncTracks(100.0);
    // With every handle null, evaluating at row 100 leaves every value at 0.
    for (S32 i = 0; i < SyncTrackCount; ++i)
        EXPECT_EQ(*g_syncTrackValues[i], 0.0f) << g_syncTrackNames[i];
}

TEST(SyncTrackTable, RegisterReadsEachTrackFromItsOwnFile)
{
    // An empty path means the temporary directory could not be made.
    vtest::TempDir dir("tracks");
    ASSERT_FALSE(dir.path.empty());
    // Each track's file is named base + "_" + name + ".track".
    std::string base = dir.file("sync");
    // Track i holds the value i; one file is missing on purpose.
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        if (i == 30)
            continue;
        // A single key at row 0, so the value holds for every later row. The 0.25 makes every
        // value nonzero, track 0 included (0.25), so a real track can never be mistaken for the
        // zeros of the missing file.
        TrackKey key = {0, (F32)i + 0.25f, 0};
        ASSERT_TRUE(writeTrackFile((base + "_" + g_syncTrackNames[i] + ".track").c_str(), &key, 1));
    }
    SyncDevice* device = createSyncDevice(base.c_str());
    ASSERT_NE(device, nullptr);
    // Stderr is captured so the test can check that exactly one line names the missing file.
    testing::internal::CaptureStderr();
    registerSyncTracks(device, 0);
    // The missing file is said, by name, once; its track of zeros would look like any other.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              base + "_" + g_syncTrackNames[30] + ".track: missing, track is 0 at every row\n");
    // The device still holds 74 tracks, one for the missing file as well.
    EXPECT_EQ(device->trackCount, SyncTrackCount);
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        ASSERT_NE(*g_syncTrackHandles[i], nullptr);
        // Handles point into device->tracks in registration order, so handle i is device track i.
        EXPECT_EQ(*g_syncTrackHandles[i], device->tracks[i]);
        EXPECT_STREQ((*g_syncTrackHandles[i])->name, g_syncTrackNames[i]);
    }

    // Row 10 lies past each track's only key at row 0.
    evaluateSyncTracks(10.0);
    for (S32 i = 0; i < SyncTrackCount; ++i)
        EXPECT_EQ(*g_syncTrackValues[i], i == 30 ? 0.0f : (F32)i + 0.25f) << g_syncTrackNames[i];
    // Read through the named globals: bloom_offset (index 25) gets 25.25 and bloom_thre gets
    // 24.25, even though the evaluation order swaps them.
    EXPECT_EQ(g_track_simStep, 0.25f);
    EXPECT_EQ(g_track_scene_index, 8.25f);
    EXPECT_EQ(g_track_bloom_offset, 25.25f);
    EXPECT_EQ(g_track_bloom_thre, 24.25f);
    EXPECT_EQ(g_track_fov, 56.25f);
    EXPECT_EQ(g_track_inv_scale, 73.25f);

    // Registering again hands out the same tracks without reading the files again.
    std::vector<const SyncTrack*> before;
    for (S32 i = 0; i < SyncTrackCount; ++i)
        before.push_back(*g_syncTrackHandles[i]);
    // With the directory gone, any new read would find every file missing; identical pointers show
    // that the existing tracks are handed out again.
    fs::remove_all(dir.path);
    registerSyncTracks(device, 0);
    EXPECT_EQ(device->trackCount, SyncTrackCount);
    for (S32 i = 0; i < SyncTrackCount; ++i)
        EXPECT_EQ(*g_syncTrackHandles[i], before[i]);

    // Handles are cleared before the device is destroyed, so no global is left pointing into freed
    // tracks.
    for (S32 i = 0; i < SyncTrackCount; ++i)
        *g_syncTrackHandles[i] = nullptr;
    destroySyncDevice(device);
}

TEST(SyncTrackTable, EveryGlobalChangesInTheSameCall)
{
    // Track i: linear from i at row 50 to i + 1 at row 51, then a step to -i at row 60.
    std::vector<std::vector<TrackKey>> keys(SyncTrackCount);
    // Both vectors are sized before any address is taken, so &tracks[i] and keys[i].data() stay
    // valid while the handles use them.
    std::vector<SyncTrack> tracks(SyncTrackCount);
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        keys[i] = {{50, (F32)i, 1}, {51, (F32)i + 1.0f, 0}, {60, -(F32)i, 0}};
        // The const_cast is needed only because SyncTrack stores the name as char*.
        tracks[i] = SyncTrack{const_cast<char*>(g_syncTrackNames[i]), keys[i].data(), 3};
        *g_syncTrackHandles[i] = &tracks[i];
    }
    // From the expectations: the third key field 1 interpolates linearly to the next key, and 0
    // holds the value until the next key. Row -3 gives the first key's value. Row 50.5 gives i +
    // 0.5. Row 55 still holds the row-51 value i + 1. Row 60 gives -i. Rows also go backwards
    // (50.5, then 50.25), so each call must depend only on its own row.
    const struct { F64 row; F32 offset; bool negate; } frames[] = {
        {-3.0, 0.0f, false},   // before the music: first keys
        {50.0, 0.0f, false},
        {50.5, 0.5f, false},   // 2.525 s: halfway between the keys at rows 50 and 51
        {50.25, 0.25f, false},
        {55.0, 1.0f, false},
        {60.0, 0.0f, true},
    };
    for (auto f : frames) {
        evaluateSyncTracks(f.row);
        for (S32 i = 0; i < SyncTrackCount; ++i) {
            // For example, track 3 at row 50.25 expects 3.25, and at row 60 expects -3.
            F32 expected = f.negate ? -(F32)i : (F32)i + f.offset;
            EXPECT_EQ(*g_syncTrackValues[i], expected) << g_syncTrackNames[i] << " at row " << f.row;
        }
    }
    // The handles point at local tracks that die at the end of this test.
    for (S32 i = 0; i < SyncTrackCount; ++i)
        *g_syncTrackHandles[i] = nullptr;
}

TEST(SyncTrackTable, RowsAreSecondsTimesTwenty)
{
    // At 20 rows per second, 2.5 s is row 50.
    EXPECT_EQ(SyncRowsPerSecond, 20.0);
    EXPECT_EQ(2.5 * SyncRowsPerSecond, 50.0);
    std::vector<TrackKey> keys = {{50, 10.0f, 1}, {51, 20.0f, 0}};
    SyncTrack track = {const_cast<char*>("fov"), keys.data(), 2};
    g_trackHandle_fov = &track;
    // 2.525 s is row 50.5, halfway between 10 at row 50 and 20 at row 51, giving 15. FLOAT_EQ
    // allows for 2.525 * 20 not being exactly 50.5.
    evaluateSyncTracks(2.525 * SyncRowsPerSecond);
    EXPECT_FLOAT_EQ(g_track_fov, 15.0f);
    // The handle points at a local track, so it is cleared before the test returns.
    g_trackHandle_fov = nullptr;
}
