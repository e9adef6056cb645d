#include "platform/Types.hpp"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef _WIN32
#include <conio.h>
#include <io.h>
#define isatty _isatty
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace FW {

// One per thread: work started on a worker (Prefetch) records its errors apart from the
// main thread's and hands them over with its result.
static thread_local std::string s_pendingError;
static thread_local bool s_hasError = false;

static std::string vformat(const char* fmt, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::vector<char> buf((size_t)n + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), (size_t)n);
}

void printf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

bool interactiveSession()
{
    if (std::getenv("CI") || std::getenv("VELMORA_TEST") || !std::getenv("DISPLAY"))
        return false;
    return isatty(0) != 0;
}

// Set by the window layer: shows a modal box when a window system is up.
void (*g_showFatalBox)(const char* text) = nullptr;

void fail(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string msg = vformat(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::fflush(stderr);
    if (g_showFatalBox && interactiveSession())
        g_showFatalBox(msg.c_str());
    std::exit(1);
}

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);                   // one heap for every thread
    mallopt(M_MMAP_THRESHOLD, 32 << 20);       // large blocks from the heap, not mappings of their own
    mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);     // freed memory stays for the next allocation
    mallopt(M_TOP_PAD, 256 << 20);             // grow the heap in large steps
#endif
}

void waitForConsoleKey()
{
#ifdef _WIN32
    _getch();
#else
    // One key, not a whole line, when the console is a terminal.
    termios saved;
    bool raw = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios t = saved;
        t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    std::getchar();
    if (raw)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
#endif
}

void setError(const char* fmt, ...)
{
    if (s_hasError)
        return;
    va_list ap;
    va_start(ap, fmt);
    s_pendingError = vformat(fmt, ap);
    va_end(ap);
    s_hasError = true;
}

const char* getError() { return s_hasError ? s_pendingError.c_str() : nullptr; }
void clearError() { s_hasError = false; s_pendingError.clear(); }

void failIfError()
{
    if (s_hasError)
        fail("%s", s_pendingError.c_str());
}

} // namespace FW

// A failed allocation is fatal with one clear message rather than an exception nobody catches.
static void outOfMemory()
{
    FW::fail("Out of memory!");
}
static struct InstallNewHandler {
    InstallNewHandler() { std::set_new_handler(outOfMemory); }
} s_installNewHandler;
