/*
 * Builds the process-level pieces the tests run the program with: a sandbox directory that mirrors
 * the repository through symlinks, a working-directory guard, a private Xvfb whose display number
 * comes back over a pipe, and child processes whose combined output goes to a temporary file.
 * Process::wait polls running() through waitFor until the child is reaped or the limit passes, and
 * output() then reads the file back.
 */
#include "tests/support/TestSupport.hpp"
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vtest {

// Streams the whole file; false when either end cannot be opened or the write fails.
static bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !out)
        return false;
    out << in.rdbuf();
    return (bool)out;
}

Sandbox::Sandbox(bool withMusic, const std::string& repo) : dir("sandbox"), path(dir.path)
{
    const std::string& src = repo;
    if (access((src + "/shaders").c_str(), F_OK) == 0)
        symlink((src + "/shaders").c_str(), file("shaders").c_str());
    mkdir(file("assets").c_str(), 0755);
    mkdir(file("rocket").c_str(), 0755);
    if (DIR* d = opendir((src + "/assets").c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The music is skipped here, so the silent copy below, or nothing at all, takes its
            // place.
            if (n == "." || n == ".." || n == "trance_12.mp3")
                continue;
            symlink((src + "/assets/" + n).c_str(), file("assets/" + n).c_str());
        }
        closedir(d);
    }
    if (withMusic)
        copyFile(src + "/tests/data/silence_3s.mp3", file("assets/trance_12.mp3"));
}

Sandbox::~Sandbox() {}

void Sandbox::writeTrack(const std::string& name, const std::vector<FW::TrackKey>& keys) const
{
    FW::writeTrackFile(file("rocket/sync_" + name + ".track").c_str(), keys.data(), keys.size());
}

bool Sandbox::linkCommittedTracks(const std::string& repo) const
{
    const std::string rocket = repo + "/rocket";
    DIR* d = opendir(rocket.c_str());
    if (!d)
        return false;
    bool ok = true;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Only names longer than six characters that end in .track count; ok turns false at the
        // first link that fails.
        if (n.size() > 6 && n.compare(n.size() - 6, 6, ".track") == 0)
            ok = ok && symlink((rocket + "/" + n).c_str(), file("rocket/" + n).c_str()) == 0;
    }
    closedir(d);
    return ok;
}

ScopedCwd::ScopedCwd(const std::string& dir)
{
    char buf[4096];
    // Falls back to "." when getcwd fails, as it does for a path longer than the 4096-byte buffer.
    previous = getcwd(buf, sizeof(buf)) ? buf : ".";
    if (chdir(dir.c_str()) != 0)
        std::perror("chdir");
}

ScopedCwd::~ScopedCwd()
{
    if (chdir(previous.c_str()) != 0)
        std::perror("chdir");
}

XServer::XServer(int width, int height, bool resetsWhenEmpty)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // The server ends with the test process, also when that process leaves without its
        // destructors (a death test's exit, a fatal stop).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the death signal would never come, so the
        // child leaves at once.
        if (getppid() != parent)
            _exit(0);
        // Only the pipe the display number comes back on: a server holding another of the
        // test's descriptors (a death test's pipe to its parent) would keep it open.
        for (int f = 3; f < 1024; ++f)
            if (f != fds[1])
                close(f);
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // -displayfd makes Xvfb write its display number to fds[1]; its own output goes to
        // /dev/null.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               resetsWhenEmpty ? "-reset" : "-noreset", (char*)nullptr);
        _exit(127);
    }
    // Closing the write end here lets read() see end of file when the server dies or exec fails,
    // instead of blocking.
    close(fds[1]);
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        num += c;
    close(fds[0]);
    // With no number read, display stays -1 and ok() reports false.
    if (!num.empty())
        display = std::atoi(num.c_str());
}

XServer::~XServer()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

Process::Process(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env)
{
    // mkstemp gives a unique file; the child writes both stdout and stderr to it, and the
    // destructor unlinks it.
    std::string tmpl = tempRoot() + "/velmora-out-XXXXXX";
    int fd = mkstemp(&tmpl[0]);
    outPath = tmpl;
    pid = fork();
    if (pid == 0) {
        // Exit code 126 marks a directory the child could not enter, and 127 a failed exec.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        dup2(fd, 1);
        dup2(fd, 2);
        int devnull = open("/dev/null", O_RDONLY);
        // Standard input comes from /dev/null, so a child that reads it gets end of file.
        dup2(devnull, 0);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fd);
}

Process::~Process()
{
    // A child not yet reaped is killed and reaped so that no zombie is left behind.
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    unlink(outPath.c_str());
}

bool Process::running()
{
    if (exited)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; the exit code is stored here because waitpid reports
    // it only once.
    if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

void Process::wait(double limitSeconds)
{
    // After a timeout exitCode stays -1, and exited is set so that the destructor does not kill
    // the child again.
    if (!waitFor([&] { return !running(); }, limitSeconds)) {
        timedOut = true;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        exited = true;
    }
}

std::string Process::output() const
{
    std::ifstream in(outPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool waitFor(const std::function<bool()>& cond, double limitSeconds)
{
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (cond())
            return true;
        std::chrono::duration<double> dt = std::chrono::steady_clock::now() - start;
        // cond is tried at least once, even with a limit of 0.
        if (dt.count() > limitSeconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace vtest
