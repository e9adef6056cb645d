// Cost of the per-frame track evaluation and of one lookup as tracks grow.
#include "runtime/SyncTimeline.hpp"
#include "runtime/SyncTracks.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

using namespace FW;

namespace {

struct OwnedTracks {
    std::vector<std::vector<TrackKey>> keys;
    std::vector<SyncTrack> tracks;

    void install()
    {
        tracks.resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            tracks[i] = SyncTrack{const_cast<char*>(g_syncTrackNames[i]),
                                  keys[i].empty() ? nullptr : keys[i].data(), keys[i].size()};
            *g_syncTrackHandles[i] = &tracks[i];
        }
    }
    ~OwnedTracks()
    {
        for (S32 i = 0; i < SyncTrackCount; ++i)
            *g_syncTrackHandles[i] = nullptr;
    }
};

// Frames of a 183-second run at about 60 frames per second.
void runFrames(benchmark::State& state)
{
    F64 seconds = 0.0;
    for (auto _ : state) {
        evaluateSyncTracks(seconds * SyncRowsPerSecond);
        benchmark::DoNotOptimize(g_track_scene_index);
        benchmark::ClobberMemory();
        seconds += 1.0 / 60.0;
        if (seconds > 183.0)
            seconds = 0.0;
    }
    state.SetItemsProcessed(state.iterations() * SyncTrackCount);
}

} // namespace

// Every one of the 74 tracks with 32 keys of mixed types over the whole timeline.
static void BM_EvaluateAllTracks(benchmark::State& state)
{
    OwnedTracks owned;
    owned.keys.resize(SyncTrackCount);
    for (S32 i = 0; i < SyncTrackCount; ++i)
        for (S32 k = 0; k < 32; ++k)
            owned.keys[i].push_back(TrackKey{k * 115 + i, (F32)(k % 7), k % 4});
    owned.install();
    runFrames(state);
}
BENCHMARK(BM_EvaluateAllTracks);

// The committed timeline (run from the repository root).
static void BM_EvaluateCommittedTimeline(benchmark::State& state)
{
    std::ifstream in("rocket/timeline.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    Timeline timeline;
    std::string errors;
    if (!in || !parseTimeline(ss.str(), "rocket/timeline.txt", timeline, errors)) {
        state.SkipWithError("run from the repository root: rocket/timeline.txt not found or bad");
        return;
    }
    OwnedTracks owned;
    owned.keys = timeline.tracks;
    owned.install();
    runFrames(state);
}
BENCHMARK(BM_EvaluateCommittedTimeline);

// One lookup on a track of n linear keys, at random rows across the whole track.
static void BM_GetTrackValue(benchmark::State& state)
{
    const S64 n = state.range(0);
    std::vector<TrackKey> keys((size_t)n);
    for (S64 i = 0; i < n; ++i)
        keys[(size_t)i] = TrackKey{(S32)(i * 10), (F32)(i & 1023), (S32)KeyType::Linear};
    SyncTrack track = {const_cast<char*>("bench"), keys.data(), (U64)n};

    std::mt19937 rng(12345);
    std::uniform_real_distribution<F64> dist(0.0, (F64)n * 10.0);
    std::vector<F64> rows(4096);
    for (F64& r : rows)
        r = dist(rng);

    size_t j = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(getTrackValue(&track, rows[j]));
        j = (j + 1) & 4095;
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_GetTrackValue)->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oLogN);
