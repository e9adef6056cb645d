// Work started early on the workers: each result taken once, by name and type; errors stay
// with the work that made them; a job that takes another never waits for ever. The heap
// faulted in ahead of the workers keeps what is written to it meanwhile.
#include "platform/Prefetch.hpp"
#include "platform/Types.hpp"
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stdexcept>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

struct Result {
    int value = 0;
    std::string error;   // what the job found pending when it ended
};

TEST(Prefetch, EachResultIsTakenOnceByItsKeyAndType)
{
    std::atomic<int> runs{0};
    prefetch<int>("test:answer", [&] { return ++runs, 42; });
    prefetch<int>("test:answer", [&] { return ++runs, 7; });   // pending already: not started again
    prefetch<int>("test:typed", [] { return 1; });

    int v = 0;
    EXPECT_FALSE(takePrefetched("test:never", v));
    std::string wrongType;
    EXPECT_FALSE(takePrefetched("test:typed", wrongType));       // an int job is no string
    EXPECT_TRUE(takePrefetched("test:typed", v));
    EXPECT_EQ(v, 1);

    ASSERT_TRUE(takePrefetched("test:answer", v));
    EXPECT_EQ(v, 42);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(takePrefetched("test:answer", v));              // taken already

    // Once taken, the key may be started afresh.
    prefetch<int>("test:answer", [] { return 43; });
    ASSERT_TRUE(takePrefetched("test:answer", v));
    EXPECT_EQ(v, 43);
}

TEST(Prefetch, ErrorsStayWithTheJobThatMadeThem)
{
    // Far more jobs than workers, so some run on this thread when taken: either way a job
    // starts without the taker's pending error, and its own error never reaches the taker.
    const int n = 64;
    for (int i = 0; i < n; ++i)
        prefetch<Result>("test:error" + std::to_string(i), [i] {
            Result r;
            r.value = i;
            if (const char* before = getError())
                r.error = std::string("saw ") + before;
            setError("job %d failed", i);
            return r;
        });
    clearError();
    setError("the taker's own error");
    for (int i = n - 1; i >= 0; --i) {
        Result r;
        ASSERT_TRUE(takePrefetched("test:error" + std::to_string(i), r));
        EXPECT_EQ(r.value, i);
        EXPECT_EQ(r.error, "");
        ASSERT_NE(getError(), nullptr);
        EXPECT_STREQ(getError(), "the taker's own error");
    }
    clearError();

    // A job that throws does not take its worker (and the process) down: taking it ends the
    // program with its words and exit code 1, whether a worker ran it or the taker did.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool waitForWorker : {true, false})
        EXPECT_EXIT(
            {
                prefetch<int>("test:throws", []() -> int { throw std::runtime_error("stream broke"); });
                if (waitForWorker)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                int v = 0;
                takePrefetched("test:throws", v);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "Loading 'test:throws' failed: stream broke");
}

TEST(Prefetch, AJobMayTakeJobsStartedAfterIt)
{
    // Every worker busy with a job that needs one queued behind all of them: the inner
    // jobs run where they are taken, so nothing waits for a worker that never comes.
    const int n = 32;
    for (int i = 0; i < n; ++i)
        prefetch<int>("test:outer" + std::to_string(i), [i] {
            int inner = -1;
            if (!takePrefetched("test:inner" + std::to_string(i), inner))
                return -1;
            return inner * 2;
        });
    for (int i = 0; i < n; ++i)
        prefetch<int>("test:inner" + std::to_string(i), [i] { return i; });
    for (int i = 0; i < n; ++i) {
        int v = 0;
        ASSERT_TRUE(takePrefetched("test:outer" + std::to_string(i), v));
        // An outer job that ran before its inner one was started does the work itself.
        EXPECT_TRUE(v == 2 * i || v == -1) << v;
        if (v == -1) {
            int inner = 0;
            EXPECT_TRUE(takePrefetched("test:inner" + std::to_string(i), inner));
        }
    }
}

// Runs body in a child process where the system refuses every new thread, as it does
// without memory for a stack or past a process limit (clone3 is made unknown, so the C
// library falls back to clone, whose flags the filter reads). The child's exit status; 77
// when the filter cannot be installed, or does not refuse a thread.
int exitStatusWithoutThreads(const std::function<bool()>& body)
{
    pid_t pid = fork();
    if (pid == 0) {
        struct sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog prog = {(unsigned short)(sizeof(code) / sizeof(code[0])), code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
            _exit(77);
        try {
            std::thread([] {}).join();
            _exit(77);
        } catch (const std::system_error&) {
        }
        // As in the program, an exception that escapes ends the process.
        auto run = [&]() noexcept { return body(); };
        _exit(run() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

TEST(Prefetch, WithoutThreadsTheWorkIsDoneWhereItIsTakenAndTheHeapFaultsInLater)
{
    struct Case {
        const char* what;
        std::function<bool()> body;
    } cases[] = {
        {"prefetch", [] {
             prefetch<int>("test:nothread", [] { return 7; });
             prefetch<int>("test:nothread2", [] { return 8; });
             int a = 0, b = 0;
             return takePrefetched("test:nothread2", b) && takePrefetched("test:nothread", a) && a == 7 && b == 8;
         }},
        {"heap pre-faulting", [] {
             keepFreedMemoryForReuse();
             prefaultHeap((size_t)64 << 20);
             void* p = std::malloc((size_t)32 << 20);
             std::free(p);
             return p != nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = exitStatusWithoutThreads(c.body);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no seccomp filter to refuse threads with";
        EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}

TEST(Prefetch, HeapFaultedInAheadKeepsWhatThreadsWriteMeanwhile)
{
    // The program's own heap settings, then memory faulted in while four threads carve
    // blocks out of that very range and fill them: every byte they wrote must stay.
    keepFreedMemoryForReuse();
    prefaultHeap((size_t)256 << 20);
    const int threads = 4, blocks = 24;
    const size_t blockSize = (size_t)2 << 20;
    std::vector<std::vector<unsigned char*>> got(threads);
    std::vector<std::thread> fill;
    for (int t = 0; t < threads; ++t)
        fill.emplace_back([&, t] {
            for (int b = 0; b < blocks; ++b) {
                unsigned char* p = (unsigned char*)std::malloc(blockSize);
                if (!p)
                    return;
                for (size_t i = 0; i < blockSize; ++i)
                    p[i] = (unsigned char)(t * 31 + b * 7 + i);
                got[t].push_back(p);
            }
        });
    for (std::thread& t : fill)
        t.join();
    // Later faulting cannot undo an earlier write either: look once the helpers are done.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ((int)got[t].size(), blocks);
        for (int b = 0; b < blocks; ++b) {
            const unsigned char* p = got[t][b];
            size_t bad = 0;
            for (size_t i = 0; i < blockSize; ++i)
                bad += p[i] != (unsigned char)(t * 31 + b * 7 + i);
            EXPECT_EQ(bad, 0u) << "thread " << t << ", block " << b;
            std::free((void*)p);
        }
    }
    // A request the heap cannot meet changes nothing.
    prefaultHeap((size_t)1 << 62);
    void* p = std::malloc(4096);
    EXPECT_NE(p, nullptr);
    std::free(p);
}

} // namespace
