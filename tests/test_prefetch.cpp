// Work started early on the workers: each result taken once, by name and type; errors stay
// with the work that made them; a job that takes another never waits for ever.
#include "platform/Prefetch.hpp"
#include "platform/Types.hpp"
#include <atomic>
#include <gtest/gtest.h>
#include <string>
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

} // namespace
