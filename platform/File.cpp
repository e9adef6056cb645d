#include "platform/File.hpp"
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace FW {

FILE* openRegularFile(const std::string& path, FileOpen& status)
{
    // Non-blocking only for the open itself: a pipe then opens at once and is refused by
    // its type below, instead of waiting for a writer that never comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        status = (errno == ENOENT || errno == ENOTDIR) ? FileOpen::Missing : FileOpen::Failed;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        status = FileOpen::NotRegular;
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        status = FileOpen::Failed;
        return nullptr;
    }
    status = FileOpen::Opened;
    return f;
}

std::string openFailureText(const std::string& path, FileOpen status)
{
    if (status == FileOpen::NotRegular)
        return "Cannot read file '" + path + "': it is not a regular file!";
    return "Cannot open file '" + path + "' for reading!";
}

bool readFileBytes(const std::string& path, std::vector<U8>& out, std::string& error, FileOpen* status)
{
    out.clear();
    FileOpen opened;
    FILE* f = openRegularFile(path, opened);
    if (status)
        *status = opened;
    if (!f) {
        error = openFailureText(path, opened);
        return false;
    }
    U8 buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        out.clear();
        error = "Cannot read file '" + path + "'!";
        if (status)
            *status = FileOpen::Failed;
    }
    return ok;
}

bool readWholeFile(const std::string& path, std::vector<U8>& out)
{
    std::string error;
    if (readFileBytes(path, out, error))
        return true;
    setError("%s", error.c_str());
    return false;
}

namespace {

// A name nobody else uses at the moment: the process, a counter and the clock. The
// exclusive create below is what makes it safe; the name only makes a clash unlikely.
std::string temporaryName(const std::string& path)
{
    static std::atomic<U32> counter{0};
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u.%lx", (long)getpid(), (unsigned)counter++,
                  (unsigned long)ts.tv_nsec);
    return path + suffix;
}

bool writeAll(int fd, const U8* p, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

} // namespace

bool writeFileAtomic(const std::string& path, const void* data, size_t size)
{
    std::string tmp;
    int fd = -1;
    // O_EXCL refuses any existing name, a symbolic link included (dangling or not), so a
    // planted or left-over file is never written through.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = temporaryName(path);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // Past a file-size limit the kernel would kill the process with SIGXFSZ and leave the
    // temporary file behind; ignored for the write, it fails with EFBIG instead.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    bool restore = ::sigaction(SIGXFSZ, &ignore, &previous) == 0;
    bool ok = writeAll(fd, (const U8*)data, size);
    if (restore)
        ::sigaction(SIGXFSZ, &previous, nullptr);
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

const char* const CaptureDirectory = "captures";

bool createParentDirectories(const std::string& path)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return !ec && std::filesystem::is_directory(parent, ec);
}

} // namespace FW
