// The timeline source, its compiler and the committed track files.
#include "runtime/SyncTimeline.hpp"
#include "runtime/SyncTracks.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace FW;
namespace fs = std::filesystem;

namespace {

// Root of the source tree, from the macro VELMORA_SOURCE_DIR, so the committed rocket files are
// found wherever the test binary runs.
const std::string SourceDir = VELMORA_SOURCE_DIR;

// Reads the whole file in binary mode, so carriage returns reach the parser unchanged. A file that
// cannot be opened gives an empty string rather than an error, so the parse that follows reports
// the problem.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Uses the index from findSyncTrackIndex without checking it, so the caller must pass a name the
// track list knows.
const std::vector<TrackKey>& keysOf(const Timeline& t, const char* name)
{
    return t.tracks[findSyncTrackIndex(name)];
}

} // namespace

TEST(Timeline, RowsAsPlainRowsBarsAndSeconds)
{
    // The source covers comment lines, trailing comments, a blank line, a CRLF ending, a negative
    // plain row, negative bars, seconds, a key with no interpolation word, and a track declared
    // with no keys.
    const std::string text =
        "# a comment line\n"
        "bpm 138   # tempo\n"
        "beats_per_bar 4\n"
        "\n"
        "track fov\n"
        "  -5     1.5    linear   # before the music\n"
        "  0      2\n"
        "  b0.5   3      smooth\n"
        "  b1     4      quadratic\n"
        "  12.5s  5      step\n"
        "  b16    6\n"
        "  557.5s 7\n"
        "track scene_index\n"
        "b-1 -1\r\n"
        "0.025s 0.1\n"
        "track exposure\n";
    Timeline t;
    std::string errors;
    // The parse must succeed. On failure the collected error text is printed.
    ASSERT_TRUE(parseTimeline(text, "t.txt", t, errors)) << errors;
    // Every known sync track gets a key vector, even tracks the source never names.
    ASSERT_EQ((S32)t.tracks.size(), SyncTrackCount);

    // One bar at 138 BPM in 4/4 is 34.78 rows; bars and seconds round to the nearest row.
    const std::vector<TrackKey> fov = {{-5, 1.5f, 1}, {0, 2.0f, 0}, {17, 3.0f, 2}, {35, 4.0f, 3},
                                       {250, 5.0f, 0}, {557, 6.0f, 0}, {11150, 7.0f, 0}};
    // A bar is 240/138 s, which is 34.78 rows, so the code uses 20 rows per second. Traces: b0.5
    // is 17.39, giving 17; b16 is 556.5, giving 557; 12.5 s is 250; 557.5 s is 11150. An omitted
    // interpolation gives type 0, the same as 'step'; linear, smooth and quadratic give 1, 2 and
    // 3.
    const std::vector<TrackKey>& got = keysOf(t, "fov");
    ASSERT_EQ(got.size(), fov.size());
    for (size_t i = 0; i < fov.size(); ++i) {
        EXPECT_EQ(got[i].row, fov[i].row) << i;
        EXPECT_EQ(got[i].value, fov[i].value) << i;
        EXPECT_EQ(got[i].type, fov[i].type) << i;
    }
    // 'b-1' gives -35, the mirror of b1, so negative bars round the same way as positive ones. The
    // CRLF line still parses.
    const std::vector<TrackKey>& scene = keysOf(t, "scene_index");
    ASSERT_EQ(scene.size(), 2u);
    EXPECT_EQ(scene[0].row, -35);
    EXPECT_EQ(scene[1].row, 1);  // half a row rounds away from zero
    EXPECT_EQ(scene[1].value, 0.1f);
    // A track declared with no keys and a track never mentioned both end up empty.
    EXPECT_TRUE(keysOf(t, "exposure").empty());
    EXPECT_TRUE(keysOf(t, "bloom_lumi").empty());
}

TEST(Timeline, BadSourcesNameTheLineAndTheProblem)
{
    // Each expected string only has to appear somewhere in the errors, so the cases pin just the
    // part that matters. Some omit the file prefix on purpose.
    const struct { const char* what; const char* text; const char* expected; } cases[] = {
        {"unknown track", "track nope\n", "t.txt:1: unknown track 'nope'"},
        {"track twice", "track fov\n0 1\ntrack fov\n", "t.txt:3: track 'fov' already has its block at line 1"},
        {"track without name", "track\n", "t.txt:1: 'track' takes one track name"},
        {"key first", "0 1\n", "t.txt:1: key before the first 'track' line"},
        {"too many words", "track fov\n0 1 linear extra\n", "t.txt:2: a key is"},
        {"one word", "track fov\n\n0\n", "t.txt:3: a key is"},
        {"bad interpolation", "track fov\n0 1 cubic\n", "t.txt:2: unknown interpolation 'cubic'"},
        {"bad value", "track fov\n0 one\n", "t.txt:2: bad value 'one'"},
        {"NaN value", "track fov\n0 nan\n", "bad value 'nan'"},
        {"infinite value", "track fov\n0 inf\n", "bad value 'inf'"},
        {"value beyond F32", "track fov\n0 1e39\n", "bad value '1e39'"},
        {"fractional row", "track fov\n1.5 1\n", "t.txt:2: bad row '1.5'"},
        {"bars without tempo", "track fov\nb4 1\n", "t.txt:2: row 'b4' is in bars, but no 'bpm' line came first"},
        {"bad bar", "bpm 120\ntrack fov\nbx 1\n", "t.txt:3: bad bar number 'bx'"},
        {"bad seconds", "track fov\n1.2.3s 1\n", "t.txt:2: bad time in seconds '1.2.3s'"},
        {"row beyond S32", "track fov\n3000000000 1\n", "t.txt:2: row '3000000000' lies outside"},
        {"seconds beyond S32", "track fov\n1e9s 1\n", "lies outside"},
        {"rows going back", "track fov\n10 1\n5 2\n", "t.txt:3: row 5 ('5') does not come after the previous key's row 10"},
        {"two bars on one row", "bpm 138\ntrack fov\nb1 1\nb1.01 2\n", "t.txt:4: row 35 ('b1.01') does not come"},
        {"tempo after a track", "track fov\nbpm 120\n", "t.txt:2: 'bpm' must come before the first track"},
        {"bad tempo", "bpm -3\n", "t.txt:1: 'bpm' takes one positive number"},
        {"tempo of zero beats", "beats_per_bar 0\n", "t.txt:1: 'beats_per_bar' takes one positive number"},
        {"key of a rejected track", "track nope\n0 1\n1 x\n", "t.txt:3: bad value 'x'"},
    };
    // Each case starts from a fresh Timeline so that no state carries over between cases.
    for (const auto& c : cases) {
        Timeline t;
        std::string errors;
        EXPECT_FALSE(parseTimeline(c.text, "t.txt", t, errors)) << c.what;
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.what << ":\n" << errors;
    }

    // Every problem is reported, not just the first.
    Timeline t;
    std::string errors;
    EXPECT_FALSE(parseTimeline("track fov\n0 x\ntrack nope\n", "t.txt", t, errors));
    EXPECT_NE(errors.find("t.txt:2:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("t.txt:3:"), std::string::npos) << errors;
}

TEST(Timeline, CompiledFilesPlayBackTheSourceKeys)
{
    // At 120 BPM the bloom_lumi keys land on rows 0, 40, 80 and 120.
    const std::string text =
        "bpm 120\n"  // one bar = 2 s = 40 rows
        "track bloom_lumi\n"
        "b0 0.25 linear\n"
        "b1 0.75 smooth\n"
        "b2 0.5 quadratic\n"
        "b3 1.5\n"
        "track color_LUT\n"
        "10 2\n"
        "track exposure\n";
    Timeline t;
    std::string errors;
    ASSERT_TRUE(parseTimeline(text, "t.txt", t, errors)) << errors;
    vtest::TempDir dir("timeline");
    std::string base = dir.file("sync");
    // Writes one file per sync track, named from the base path, an underscore, the track name and
    // ".track".
    ASSERT_TRUE(writeTimeline(t, base.c_str(), errors)) << errors;

    // Every track gets a file; a track without keys holds the count 0.
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        std::string path = timelineTrackPath(base.c_str(), i);
        ASSERT_TRUE(fs::exists(path)) << path;
        // Each file is an 8-byte key count followed by 9 bytes per key.
        EXPECT_EQ(fs::file_size(path), 8u + 9u * t.tracks[i].size()) << path;
    }
    // Track index 8 is scene_index; the path is built by plain appending, with no directory check.
    EXPECT_EQ(timelineTrackPath("rocket/sync", 8), "rocket/sync_scene_index.track");

    // The device reads the files just written, so this checks the whole round trip from source to
    // playback.
    SyncDevice* device = createSyncDevice(base.c_str());
    ASSERT_NE(device, nullptr);
    const SyncTrack* lumi = getSyncTrack(device, "bloom_lumi");
    const SyncTrack* lut = getSyncTrack(device, "color_LUT");
    const SyncTrack* exposure = getSyncTrack(device, "exposure");
    // Traces: row 20 is linear, halfway from 0.25 to 0.75, giving 0.5. Row 60 is smooth at t=0.5;
    // 3t²-2t³ is 0.5, so 0.75-0.25·0.5 gives 0.625. Row 70 is smooth at t=0.75; the curve gives
    // 0.84375, so 0.75-0.25·0.84375 gives 0.5390625. Row 100 is quadratic at t=0.5; t² is 0.25, so
    // 0.5+1·0.25 gives 0.75. Rows before the first key or after the last key hold that key's
    // value.
    const struct { F64 row; F32 lumi; } cases[] = {
        {-10, 0.25f}, {0, 0.25f}, {20, 0.5f}, {40, 0.75f}, {60, 0.625f}, {70, 0.5390625f},
        {80, 0.5f}, {100, 0.75f}, {120, 1.5f}, {5000, 1.5f},
    };
    for (auto c : cases)
        EXPECT_EQ(getTrackValue(lumi, c.row), c.lumi) << c.row;
    // The single color_LUT key at row 10 also holds at row 0, before it.
    EXPECT_EQ(getTrackValue(lut, 0.0), 2.0f);
    // A track whose file holds the count 0 evaluates to 0 and has no keys.
    EXPECT_EQ(getTrackValue(exposure, 50.0), 0.0f);
    EXPECT_EQ(exposure->keyCount, 0u);

    std::string differences;
    // Freshly written files match the timeline they came from.
    EXPECT_TRUE(timelineMatchesFiles(t, base.c_str(), differences)) << differences;
    // A changed key, a changed type, a missing file and trailing bytes are all told apart.
    Timeline changed = t;
    // The value change and the type change are in different tracks, so both file names must appear
    // in the report.
    changed.tracks[findSyncTrackIndex("bloom_lumi")][1].value = 0.7f;
    changed.tracks[findSyncTrackIndex("color_LUT")][0].type = 1;
    differences.clear();
    EXPECT_FALSE(timelineMatchesFiles(changed, base.c_str(), differences));
    EXPECT_NE(differences.find("sync_bloom_lumi.track"), std::string::npos) << differences;
    EXPECT_NE(differences.find("sync_color_LUT.track"), std::string::npos) << differences;
    // Index 0 is the simStep file, which is now missing; index 1, curlStep, gets one extra byte
    // below.
    fs::remove(timelineTrackPath(base.c_str(), 0));
    {
        // Append mode keeps the valid content and adds a trailing byte, so the check must compare
        // file length and not only the keys.
        std::ofstream tail(timelineTrackPath(base.c_str(), 1), std::ios::binary | std::ios::app);
        tail << "x";
    }
    differences.clear();
    EXPECT_FALSE(timelineMatchesFiles(t, base.c_str(), differences));
    EXPECT_NE(differences.find("sync_simStep.track: missing"), std::string::npos) << differences;
    EXPECT_NE(differences.find("sync_curlStep.track"), std::string::npos) << differences;
    destroySyncDevice(device);
}

TEST(Timeline, CommittedFilesAreWhatTheCommittedSourceCompilesTo)
{
    const std::string source = SourceDir + "/rocket/timeline.txt";
    Timeline t;
    std::string errors;
    // The source path doubles as the file name in error messages, so any failure points at the
    // committed file.
    ASSERT_TRUE(parseTimeline(readText(source), source.c_str(), t, errors)) << errors;
    std::string differences;
    // On a mismatch the message gives the command that regenerates the committed track files from
    // the source.
    EXPECT_TRUE(timelineMatchesFiles(t, (SourceDir + "/rocket/sync").c_str(), differences))
        << differences << "rerun: build/tools/timeline/tool_timeline rocket/timeline.txt rocket/sync";

    // No track files beyond the 74.
    for (const fs::directory_entry& e : fs::directory_iterator(SourceDir + "/rocket")) {
        // Only files starting with "sync_" count as track files; rfind from position 0 is a prefix
        // test.
        std::string name = e.path().filename().string();
        if (name.rfind("sync_", 0) != 0)
            continue;
        // Strips the 5-character "sync_" prefix and the ".track" suffix to leave the track name.
        std::string stem = name.substr(5, name.size() - 5 - std::string(".track").size());
        // findSyncTrackIndex is negative for any name outside the known track list.
        EXPECT_GE(findSyncTrackIndex(stem.c_str()), 0) << "stray file rocket/" << name;
    }
}

TEST(Timeline, CommittedTimelineKeepsTheFrameValuesInRange)
{
    // Reads the committed track files directly, with no parse step, so this checks what the
    // program will actually play.
    SyncDevice* device = createSyncDevice((SourceDir + "/rocket/sync").c_str());
    ASSERT_NE(device, nullptr);
    const SyncTrack* scene = getSyncTrack(device, "scene_index");
    const SyncTrack* fov = getSyncTrack(device, "fov");
    const SyncTrack* exposure = getSyncTrack(device, "exposure");
    const SyncTrack* lumi = getSyncTrack(device, "bloom_lumi");
    const SyncTrack* thre = getSyncTrack(device, "bloom_thre");
    const SyncTrack* offset = getSyncTrack(device, "bloom_offset");
    const SyncTrack* overlay = getSyncTrack(device, "overlay_idx");
    const SyncTrack* alpha = getSyncTrack(device, "overlay_a");
    const SyncTrack* morvu = getSyncTrack(device, "morvu_scale");

    // The music lasts about 182.9 s; the program must end before the position stops there.
    const F64 musicEndRow = 182.8 * SyncRowsPerSecond;
    // Starting from 0 means scene_index may never drop below 0, and it may never decrease.
    F32 previousScene = 0.0f;
    bool ended = false;
    // Half-row steps also sample positions between integer rows, where interpolation is in effect.
    for (F64 row = 0.0; row <= musicEndRow; row += 0.5) {
        F32 s = getTrackValue(scene, row);
        EXPECT_GE(s, previousScene) << row;
        previousScene = s;
        // Once any row gives a scene above 5, 'ended' stays true.
        ended = ended || s > 5.0f;
        F32 f = getTrackValue(fov, row);
        // A usable lens: never 0 (every projection would be infinite), never a fish-eye.
        EXPECT_TRUE(f >= 50.0f && f <= 90.0f) << "fov " << f << " at row " << row;
        F32 e = getTrackValue(exposure, row);
        EXPECT_TRUE(e >= 1.0f && e <= 2.5f) << "exposure " << e << " at row " << row;
        F32 l = getTrackValue(lumi, row);
        EXPECT_TRUE(l >= 0.2f && l <= 1.0f) << "bloom_lumi " << l << " at row " << row;
        F32 th = getTrackValue(thre, row);
        EXPECT_TRUE(th >= 0.6f && th <= 1.5f) << "bloom_thre " << th << " at row " << row;
        F32 o = getTrackValue(offset, row);
        EXPECT_TRUE(o >= 0.0f && o <= 2.0f) << "bloom_offset " << o << " at row " << row;
        F32 ov = getTrackValue(overlay, row);
        // Besides 0 up to (but not including) 6, exactly -1 is allowed.
        EXPECT_TRUE(ov == -1.0f || (ov >= 0.0f && ov < 6.0f)) << "overlay_idx " << ov << " at row " << row;
        F32 a = getTrackValue(alpha, row);
        EXPECT_TRUE(a >= 0.0f && a <= 1.0f) << "overlay_a " << a << " at row " << row;
        // The space scene's head scale: never 0 or below, which would hide or mirror the head.
        F32 m = getTrackValue(morvu, row);
        EXPECT_TRUE(m > 0.0f && m <= 5000.0f) << "morvu_scale " << m << " at row " << row;
    }
    EXPECT_TRUE(ended) << "scene_index never passes 5 before the music ends";

    // The scenes change on bar lines: bars 16, 36, 60 and 84.
    const F64 bar = 240.0 / 138.0 * SyncRowsPerSecond;
    // A bar is 240/138 s times SyncRowsPerSecond rows; bar 16, for example, starts at
    // round(556.52), which is row 557.
    const S32 firstBar[4] = {16, 36, 60, 84};
    for (S32 k = 1; k <= 4; ++k) {
        // One row before each bar line the previous scene still holds, and at the bar line the new
        // one does. This pins each scene change to the exact row.
        EXPECT_EQ(getTrackValue(scene, std::round(firstBar[k - 1] * bar) - 1), (F32)(k - 1)) << k;
        EXPECT_EQ(getTrackValue(scene, std::round(firstBar[k - 1] * bar)), (F32)k) << k;
    }
    destroySyncDevice(device);
}

TEST(Timeline, ToolReportsBadSourcesAndChecksFiles)
{
    char self[4096];
    // readlink does not add a terminator, so one byte is kept free and the terminator is written
    // by hand.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // The tool is looked up relative to the directory of the running test binary.
    const std::string tool = (fs::path(self).parent_path() / "tools/timeline/tool_timeline").string();
    ASSERT_TRUE(fs::exists(tool)) << "build the tool_timeline target first: " << tool;

    vtest::TempDir dir("timeline");
    const std::string good = dir.file("good.txt");
    const std::string bad = dir.file("bad.txt");
    const std::string base = dir.file("sync");
    const std::string out = dir.file("out.txt");
    std::ofstream(good) << "track fov\n0 70\n";
    std::ofstream(bad) << "track fov\n0 70\ntrack fov\n";

    // Runs the tool through the shell with stdout and stderr sent to one file. Gives the exit
    // code, or -1 if the tool did not exit normally.
    auto run = [&](const std::string& args) {
        int status = std::system((tool + " " + args + " >" + out + " 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // A bad source gives exit code 1 and no track files are written at all.
    EXPECT_EQ(run(bad + " " + base), 1);
    EXPECT_NE(readText(out).find(bad + ":3: track 'fov' already has its block"), std::string::npos) << readText(out);
    EXPECT_FALSE(fs::exists(base + "_fov.track"));

    // --check fails with 1 while the files do not exist yet, and succeeds once the compile below
    // has written them.
    EXPECT_EQ(run("--check " + good + " " + base), 1);
    EXPECT_EQ(run(good + " " + base), 0) << readText(out);
    // 17 bytes is the 8-byte count plus one 9-byte key.
    EXPECT_EQ(fs::file_size(base + "_fov.track"), 17u);
    EXPECT_EQ(run("--check " + good + " " + base), 0) << readText(out);
    // A source that cannot be read also gives 1, and the message names it.
    EXPECT_EQ(run(dir.file("missing.txt") + " " + base), 1);
    EXPECT_NE(readText(out).find("missing.txt: cannot be read"), std::string::npos);
    // An unknown option gives exit code 2, apart from the 1 used for bad input.
    EXPECT_EQ(run("--bogus"), 2);
}
