#pragma once
// For fuzz targets whose reader takes a path: one memory file behind /proc, rewritten with
// each input, keeps the disk out of the loop; the reader's own messages about damaged
// input stay off the fuzzer's log.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

struct MemoryFile {
    int fd = -1;
    int devNull = -1;
    int savedOut = -1, savedErr = -1;
    std::string path;

    explicit MemoryFile(const char* name)
    {
        fd = memfd_create(name, 0);
        devNull = open("/dev/null", O_WRONLY);
        if (fd < 0 || devNull < 0)
            std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void write(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != (ssize_t)size))
            std::abort();
    }
    void quiet()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = dup(1);
        savedErr = dup(2);
        dup2(devNull, 1);
        dup2(devNull, 2);
    }
    void loud()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        close(savedOut);
        close(savedErr);
    }
};

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace fuzz
