// The whole production as a viewer sees it: plays a build of the program from start to end
// and times every frame it shows, filed under the scene on screen, with the frames over
// 150 ms and their music times, and how long the music ran before the first picture.
// The times come from build/libvelmora_framelog.so, preloaded into the play (see
// bench/frame_log_shim.cpp), so any build can be timed, an older checkout's too; the scene
// of each frame is the scene_index track at the music time its drawing started.
//
// Run from the repository root under an X screen of the size to measure (the program
// plays full screen):
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_play
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_play --tree=/work/base
// Options: --tree=DIR plays DIR/build/velmora in DIR (its shaders, assets and tracks);
// --bin=FILE another executable; --seconds=S stops after S seconds of music;
// --log=FILE keeps the raw log (default a scratch file, removed).
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

const char* const SceneNames[5] = {"logo", "under-water", "space", "tunnel", "final"};
const double HitchMs = 150.0;

struct Frame {
    double music;   // seconds of music when the frame's drawing started (the previous swap)
    double ms;      // from the previous swap to this one
    int scene;
};

int sceneAt(double seconds)
{
    evaluateSyncTracks(seconds * SyncRowsPerSecond);
    F32 s = g_track_scene_index;
    if (!(s >= 1.0f))
        return 0;
    return std::min(4, (int)s);
}

// Nearest rank: the smallest value at or above p of the samples.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    size_t k = (size_t)std::ceil(p * (double)v.size());
    return v[std::min(v.size() - 1, k > 0 ? k - 1 : 0)];
}

std::string selfDir(const char* argv0)
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string p = n > 0 ? std::string(buf, (size_t)n) : std::string(argv0);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    std::string tree = ".", bin, log, seconds;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strncmp(a, "--tree=", 7))
            tree = a + 7;
        else if (!std::strncmp(a, "--bin=", 6))
            bin = a + 6;
        else if (!std::strncmp(a, "--log=", 6))
            log = a + 6;
        else if (!std::strncmp(a, "--seconds=", 10))
            seconds = a + 10;
        else {
            std::printf("bench_play: unknown option %s (--tree=DIR, --bin=FILE, --seconds=S, --log=FILE)\n", a);
            return 1;
        }
    }
    if (bin.empty())
        bin = "build/velmora";
    bool keepLog = !log.empty();
    if (!keepLog)
        log = "/tmp/velmora_framelog_" + std::to_string(getpid()) + ".txt";
    std::string shim = selfDir(argv[0]) + "/libvelmora_framelog.so";
    if (access(shim.c_str(), R_OK) != 0) {
        std::printf("bench_play: %s is missing (build the velmora_framelog target)\n", shim.c_str());
        return 1;
    }

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(tree.c_str()) != 0) {
            std::printf("bench_play: cannot enter %s\n", tree.c_str());
            _exit(1);
        }
        setenv("LD_PRELOAD", shim.c_str(), 1);
        setenv("VELMORA_FRAMELOG", log.c_str(), 1);
        if (!seconds.empty())
            setenv("VELMORA_FRAMELOG_SECONDS", seconds.c_str(), 1);
        execl(bin.c_str(), bin.c_str(), (char*)nullptr);
        std::printf("bench_play: cannot run %s in %s\n", bin.c_str(), tree.c_str());
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("bench_play: the play ended with status %d\n", status);

    // The tracks of the tree that played.
    if (chdir(tree.c_str()) != 0)
        return 1;
    SyncDevice* sync = createSyncDevice("rocket/sync");
    if (!sync) {
        std::printf("bench_play: no tracks under %s/rocket\n", tree.c_str());
        return 1;
    }
    registerSyncTracks(sync, 0);

    FILE* f = std::fopen(log.c_str(), "r");
    if (!f) {
        std::printf("bench_play: the play wrote no log %s\n", log.c_str());
        return 1;
    }
    long long start = -1;
    std::vector<long long> swaps;
    char what[16];
    long long ns;
    while (std::fscanf(f, "%15s %lld", what, &ns) == 2) {
        if (!std::strcmp(what, "start")) {
            start = ns;
            swaps.clear();   // only the pictures after the music started
        } else if (start >= 0) {
            swaps.push_back(ns);
        }
    }
    std::fclose(f);
    if (!keepLog)
        std::remove(log.c_str());
    if (start < 0 || swaps.size() < 2) {
        std::printf("bench_play: too few frames in the log\n");
        return 1;
    }

    std::vector<Frame> frames;
    for (size_t i = 1; i < swaps.size(); ++i) {
        double music = (double)(swaps[i - 1] - start) * 1e-9;
        frames.push_back({music, (double)(swaps[i] - swaps[i - 1]) * 1e-6, sceneAt(music)});
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("play of %s in %s, LP_NUM_THREADS=%s: %zu frames over %.1f s of music\n", bin.c_str(),
                tree.c_str(), threads ? threads : "(unset)", swaps.size(), (double)(swaps.back() - start) * 1e-9);
    std::printf("first picture %.0f ms after the music started\n", (double)(swaps[0] - start) * 1e-6);
    std::printf("| scene | frames | p50 | p95 | max | first frame | frames over %.0f ms (music time) |\n", HitchMs);
    std::printf("|---|---|---|---|---|---|---|\n");
    // A busy machine can make every frame a slow one: the list then gives the worst few.
    const size_t ListedHitches = 8;
    for (int s = 0; s < 5; ++s) {
        std::vector<double> ms;
        std::vector<const Frame*> hitches;
        std::string first = "-";
        for (size_t i = 0; i < frames.size(); ++i) {
            const Frame& fr = frames[i];
            if (fr.scene != s)
                continue;
            ms.push_back(fr.ms);
            // The first frame of a scene that follows another one: the cut.
            if (first == "-" && i > 0 && frames[i - 1].scene != s)
                first = std::to_string((int)std::lround(fr.ms));
            if (fr.ms > HitchMs)
                hitches.push_back(&fr);
        }
        if (ms.empty())
            continue;
        std::string list = hitches.empty() ? "none" : "";
        if (hitches.size() > ListedHitches) {
            std::sort(hitches.begin(), hitches.end(), [](const Frame* a, const Frame* b) { return a->ms > b->ms; });
            list = std::to_string(hitches.size()) + " frames, the worst: ";
            hitches.resize(ListedHitches);
            std::sort(hitches.begin(), hitches.end(), [](const Frame* a, const Frame* b) { return a->music < b->music; });
        }
        for (size_t k = 0; k < hitches.size(); ++k) {
            char b[64];
            std::snprintf(b, sizeof(b), "%s%.1f s (%.0f)", k ? ", " : "", hitches[k]->music, hitches[k]->ms);
            list += b;
        }
        std::printf("| %s | %zu | %.0f | %.0f | %.0f | %s | %s |\n", SceneNames[s], ms.size(), percentile(ms, 0.5),
                    percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), first.c_str(), list.c_str());
    }
    std::fflush(stdout);
    std::_Exit(0);
}
