#pragma once
// Scalar types and the small services every module uses: printf, the fatal path, the
// orderly stop, pending errors. Behind this seam lies the C runtime; nothing here touches
// GL or SDL.
#include <cstdint>
#include <cstddef>
#include <functional>

namespace FW {

typedef int8_t   S8;
typedef uint8_t  U8;
typedef int16_t  S16;
typedef uint16_t U16;
typedef int32_t  S32;
typedef uint32_t U32;
typedef int64_t  S64;
typedef uint64_t U64;
typedef float    F32;
typedef double   F64;

// printf to standard output, flushed so that messages survive an exit() right after.
void printf(const char* fmt, ...);

// The fatal path: the text on the console (stderr), a message box titled "Fatal error"
// only when a person can answer it, then exit code 1.
[[noreturn]] void fail(const char* fmt, ...);
// The orderly stop, for a file or a resource the program cannot do without: printf's text
// on standard output, then exit code 1; no box, since nothing is wrong with the program.
[[noreturn]] void exitWithMessage(const char* fmt, ...);

// Pending errors: recorded by services that report failure by return value
// (file open, image import, ...); the first one is kept until someone reports it. Each
// thread has its own.
void setError(const char* fmt, ...);
const char* getError();        // null when none is pending
void clearError();
// Reports a pending error through fail(); no-op when nothing is pending.
void failIfError();

// Start-up allocates some hundreds of megabytes (the software GL zero-fills every texture
// and buffer it creates), and the rasteriser frees and takes again its bins every pass;
// here the first touch of a fresh page costs microseconds. Called first thing, this has
// the heaps keep what is freed (large blocks included) instead of handing it back to the
// system, so memory once touched is reused. Each thread keeps its own heap: one shared by
// all made the rasteriser's threads queue on its lock, 5-10 ms a frame in the under-water
// and space scenes, for some 100 ms less start-up. A no-op where the C library has no
// such knobs.
void keepFreedMemoryForReuse();

// Runs f on a thread of its own, detached. False when the system refuses the thread (no
// memory for its stack, a limit on threads): the caller goes on without it, as every one
// of the program's threads is there to do early what would otherwise be done later.
bool startDetachedThread(std::function<void()> f);

// Grows that heap by about `bytes` and has helper threads fault the new pages in, as huge
// pages where the system offers them, while the caller goes on: the first touch of fresh
// memory costs some 15 us a page here, most of start-up when the GL driver takes it on the
// main thread. Page contents are never written, so allocations made meanwhile are safe.
// A no-op without the Linux and glibc calls it needs, or under a sanitizer's allocator.
void prefaultHeap(size_t bytes);

// True when a message box may be shown: a display exists, stdin is a terminal and
// neither CI nor the test harness is running us.
bool interactiveSession();

// Waits for one key press on the console (a whole line where the console is not a terminal).
void waitForConsoleKey();

} // namespace FW
