#include "tests/support/TempDir.hpp"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vtest {

namespace {

// The directories this process made and has not removed yet. A death test's child runs the
// test again up to the statement that ends it and leaves by exit(), never reaching the
// destructors: what it made goes at its exit. A forked child inherits the parent's list
// and must leave those alone, hence the maker's pid.
struct Live {
    std::mutex lock;
    std::vector<std::pair<pid_t, std::string>> dirs;
};

Live& live()
{
    static Live* l = new Live;   // never destroyed: the exit handler may run after the statics go
    return *l;
}

void removeTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void removeLeftovers()
{
    Live& l = live();
    std::lock_guard<std::mutex> g(l.lock);
    for (const auto& d : l.dirs)
        if (d.first == getpid())
            removeTree(d.second);
    l.dirs.clear();
}

void remember(const std::string& path)
{
    Live& l = live();
    std::lock_guard<std::mutex> g(l.lock);
    static bool once = (std::atexit(removeLeftovers), true);
    (void)once;
    l.dirs.emplace_back(getpid(), path);
}

void forget(const std::string& path)
{
    Live& l = live();
    std::lock_guard<std::mutex> g(l.lock);
    l.dirs.erase(std::remove_if(l.dirs.begin(), l.dirs.end(),
                                [&](const std::pair<pid_t, std::string>& d) { return d.second == path; }),
                 l.dirs.end());
}

} // namespace

std::string tempRoot()
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : p.string();
}

TempDir::TempDir(const std::string& tag)
{
    std::string tmpl = tempRoot() + "/velmora_" + tag + "_XXXXXX";
    path = mkdtemp(&tmpl[0]) ? tmpl : "";
    EXPECT_FALSE(path.empty()) << "cannot make a directory " << tmpl;
    if (!path.empty())
        remember(path);
}

TempDir::~TempDir()
{
    if (path.empty())
        return;
    removeTree(path);
    forget(path);
}

std::string TempDir::write(const std::string& name, const void* data, size_t size) const
{
    std::ofstream f(file(name), std::ios::binary);
    f.write((const char*)data, (std::streamsize)size);
    return file(name);
}

std::string TempDir::fifo(const std::string& name) const
{
    EXPECT_EQ(mkfifo(file(name).c_str(), 0600), 0) << "cannot make a pipe " << file(name);
    return file(name);
}

} // namespace vtest
