#pragma once
// Shared helpers of the tests: a working directory laid out like the repository, a private
// X server, and child processes with their output and exit code. The smaller helpers it
// includes have headers of their own, for the tests that need nothing else from here: a
// test including this file is labelled a GL test.
#include "runtime/SyncTrack.hpp"
#include "tests/support/ScopedEnv.hpp"
#include "tests/support/Shell.hpp"
#include "tests/support/SourceDir.hpp"
#include "tests/support/TempDir.hpp"
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vtest {

// A temporary directory the program can run in: shaders/ and every entry of assets/ are
// symlinks into the repository, except the music, which is the tests' three seconds of
// silence (or absent); rocket/ starts empty, so every track holds 0 until a test writes one.
struct Sandbox {
    explicit Sandbox(bool withMusic = true, const std::string& repo = sourceDir());
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string file(const std::string& relative) const { return path + "/" + relative; }
    // Writes rocket/sync_<name>.track with the given keys.
    void writeTrack(const std::string& name, const std::vector<FW::TrackKey>& keys) const;
    // Links every committed track of the repository's rocket/ into rocket/, so the program
    // plays the real timeline; false when a track cannot be linked.
    bool linkCommittedTracks(const std::string& repo = sourceDir()) const;

    TempDir dir;
    std::string path;
};

// Changes the working directory for the lifetime of the object.
struct ScopedCwd {
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    std::string previous;
};

// An Xvfb of its own, so that focus and key presses of one test cannot reach another
// test's window. The display number comes from the server itself (-displayfd).
struct XServer {
    // Without resetsWhenEmpty the server stays as it is when its last client leaves (a test
    // runs several clients on it in turn); with it, it resets itself then, as Xvfb does unless
    // told otherwise, and drops a connection that arrives during the reset.
    XServer(int width, int height, bool resetsWhenEmpty = false);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool ok() const { return display >= 0; }
    std::string name() const { return ":" + std::to_string(display); }

    int display = -1;
    pid_t pid = -1;
};

struct Process {
    // Starts argv[0] in dir with extra "NAME=value" entries in its environment; standard
    // output and error both go to a file read back by wait().
    Process(const std::vector<std::string>& argv, const std::string& dir,
            const std::vector<std::string>& env = {});
    ~Process();
    // Waits for the exit; a child still running after the safety limit is killed and
    // reported with timedOut (the limit guards the test run, it is not a measurement).
    void wait(double limitSeconds = 60.0);
    bool running();
    std::string output() const;

    pid_t pid = -1;
    std::string outPath;
    bool exited = false;
    bool timedOut = false;
    int exitCode = -1;      // the code of a normal exit, else -1
};

// Polls cond every 50 ms until it is true or the safety limit passes.
bool waitFor(const std::function<bool()>& cond, double limitSeconds = 30.0);

} // namespace vtest
