// State snapshots read from disk: whatever a damaged or hostile file claims, the reader
// allocates no more than the file holds and leaves the dump as it was.
#include "platform/CommonControls.hpp"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <vector>

// The largest single allocation since the last reset, seen by every operator new of this
// test program.
static size_t g_largestAllocation = 0;

void* operator new(size_t size)
{
    if (size > g_largestAllocation)
        g_largestAllocation = size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using FW::StateDump;
using FW::U8;
using FW::U32;

void appendU32(std::vector<U8>& out, U32 v)
{
    U8 b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

std::vector<U8> header(U32 count)
{
    std::vector<U8> out = {'F', 'W', 'S', 'T', 'A', 'T', 'E', '1'};
    appendU32(out, count);
    return out;
}

// One entry "k" = 1.5f in a valid snapshot.
std::vector<U8> validSnapshot()
{
    std::vector<U8> out = header(1);
    appendU32(out, 1);
    out.push_back('k');
    appendU32(out, 4);
    float v = 1.5f;
    const U8* p = (const U8*)&v;
    out.insert(out.end(), p, p + 4);
    return out;
}

TEST(StateDump, ClaimedSizesBeyondTheFileAreRefusedWithoutAllocatingThem)
{
    struct Case {
        const char* what;
        std::vector<U8> bytes;
    };
    std::vector<Case> cases;
    {
        // 33 bytes claiming a 256 MB value.
        std::vector<U8> b = header(1);
        appendU32(b, 1);
        b.push_back('k');
        appendU32(b, 0x0FFFFFFFu);
        b.resize(33, 0);
        cases.push_back({"huge value", b});
    }
    {
        std::vector<U8> b = header(1);
        appendU32(b, 0xFFFFFFF0u);
        b.resize(40, 'x');
        cases.push_back({"huge key", b});
    }
    {
        std::vector<U8> b = header(0xFFFFFFFFu);
        cases.push_back({"huge count", b});
    }
    for (const Case& c : cases) {
        StateDump d;
        g_largestAllocation = 0;
        EXPECT_FALSE(d.parse(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_LT(g_largestAllocation, (size_t)4096) << c.what;
    }
}

TEST(StateDump, EveryTruncationOfAValidSnapshotIsRefusedAndKeepsTheOldValues)
{
    std::vector<U8> good = validSnapshot();
    StateDump d;
    ASSERT_TRUE(d.parse(good.data(), good.size()));
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(d.parse(good.data(), n)) << n << " bytes";
        float v = 0.0f;
        EXPECT_TRUE(d.get("k", v)) << n << " bytes";
        EXPECT_EQ(v, 1.5f);
    }
    // A wrong magic is refused too.
    std::vector<U8> bad = good;
    bad[0] = 'X';
    EXPECT_FALSE(d.parse(bad.data(), bad.size()));
}

} // namespace
