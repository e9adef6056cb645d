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
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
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

void exitWithMessage(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
    std::exit(1);
}

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);                    // large blocks from the heap too, no mapping of their own
    mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);     // freed memory stays for the next allocation
    mallopt(M_TOP_PAD, 256 << 20);             // grow the heap in large steps
#endif
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FW_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define FW_SANITIZER_HEAP 1
#endif
#endif

bool startDetachedThread(std::function<void()> f)
{
    try {
        std::thread(std::move(f)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void prefaultHeap(size_t bytes)
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_POPULATE_WRITE) && !defined(FW_SANITIZER_HEAP)
    // Freed at once: the block's memory stays in the heap (nothing is trimmed) and is what
    // the next allocations are carved from, lowest addresses first.
    char* block = (char*)std::malloc(bytes);
    if (!block)
        return;
    const uintptr_t Huge = (uintptr_t)2 << 20;
    uintptr_t lo = ((uintptr_t)block + Huge - 1) & ~(Huge - 1);
    uintptr_t hi = ((uintptr_t)block + bytes) & ~(Huge - 1);
    std::free(block);
    if (hi <= lo)
        return;
    // Failure of either call, or a thread the system refuses, only leaves the pages to be
    // faulted in where they are used.
    madvise((void*)lo, hi - lo, MADV_HUGEPAGE);
    struct Pages {
        std::atomic<uintptr_t> next;
        uintptr_t hi;
    };
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    pages->next = lo;
    pages->hi = hi;
    auto populate = [pages] {
        // Pieces in address order, so the memory handed out first is ready first; small
        // ones, as each call holds the process's memory map, which mapping a library or a
        // thread's stack must wait for.
        const uintptr_t Piece = (uintptr_t)2 << 20;
        for (;;) {
            uintptr_t a = pages->next.fetch_add(Piece);
            if (a >= pages->hi)
                return;
            if (madvise((void*)a, std::min(Piece, pages->hi - a), MADV_POPULATE_WRITE) != 0)
                return;
        }
    };
    // The caller maps one thread's stack; that thread maps the stacks of three more.
    startDetachedThread([populate] {
        for (int i = 0; i < 3 && startDetachedThread(populate); ++i) {
        }
        populate();
    });
#else
    (void)bytes;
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
