#include "tests/support/TempDir.hpp"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtest {

TempDir::TempDir(const std::string& tag)
{
    std::string tmpl = "/tmp/velmora_" + tag + "_XXXXXX";
    path = mkdtemp(&tmpl[0]) ? tmpl : "";
    EXPECT_FALSE(path.empty()) << "cannot make a directory " << tmpl;
}

TempDir::~TempDir()
{
    if (path.empty())
        return;
    std::string cmd = "rm -rf '" + path + "'";
    (void)std::system(cmd.c_str());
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
