// State snapshots read from disk: whatever a damaged or hostile file claims, the reader
// allocates no more than the file holds and leaves the dump as it was.
#include "platform/CameraControls.hpp"
#include "platform/StateDump.hpp"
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

namespace {

// A value is read back only into a field of exactly its stored size: a field of any other
// size, smaller or larger, is refused and keeps what it held, whether the value was set in
// memory, parsed from bytes or read from a snapshot on disk.
TEST(StateDump, AValueOfAnotherSizeThanItsFieldIsRefusedAndTheFieldKept)
{
    struct Case { size_t stored, asked; };
    const Case cases[] = {
        {4, 4}, {8, 4}, {5, 4}, {12, 4}, {2, 4}, {0, 4}, {4, 8}, {4, 3}, {4, 0}, {0, 0}, {1, 1}, {16, 12},
    };
    for (const Case& c : cases) {
        std::vector<U8> value(c.stored);
        for (size_t i = 0; i < value.size(); ++i)
            value[i] = (U8)(0xA0 + i);
        StateDump set;
        set.pushOwner("Owner");
        set.set("v", value.data(), value.size());
        // The same value through the reader of snapshot bytes.
        std::vector<U8> bytes = header(1);
        const char key[] = "Owner/v";
        appendU32(bytes, (U32)(sizeof(key) - 1));
        bytes.insert(bytes.end(), key, key + sizeof(key) - 1);
        appendU32(bytes, (U32)value.size());
        bytes.insert(bytes.end(), value.begin(), value.end());
        StateDump parsed;
        ASSERT_TRUE(parsed.parse(bytes.data(), bytes.size()));
        parsed.pushOwner("Owner");

        for (StateDump* d : {&set, &parsed}) {
            const char* how = d == &set ? "set" : "parsed";
            std::vector<U8> field(c.asked + 8, 0x55);   // room past the field, to see a write beyond it
            bool got = d->get("v", field.data(), c.asked);
            EXPECT_EQ(got, c.stored == c.asked) << how << ": stored " << c.stored << ", asked " << c.asked;
            for (size_t i = 0; i < field.size(); ++i) {
                U8 want = got && i < c.asked ? value[i] : (U8)0x55;
                EXPECT_EQ(field[i], want) << how << ": stored " << c.stored << ", asked " << c.asked << ", byte " << i;
            }
        }
    }
}

TEST(StateDump, TypedFieldsOfAnotherSizeKeepTheirValues)
{
    StateDump d;
    d.set("double", 2.5);
    d.set("float", 1.5f);
    d.set("bool", true);
    d.set("vec", std::vector<float>{}.size());   // a size_t: 8 bytes
    float f = -1.0f;
    EXPECT_FALSE(d.get("double", f));   // 8 stored, a 4-byte field
    EXPECT_EQ(f, -1.0f);
    EXPECT_FALSE(d.get("vec", f));
    EXPECT_EQ(f, -1.0f);
    double g = -1.0;
    EXPECT_FALSE(d.get("float", g));    // 4 stored, an 8-byte field
    EXPECT_EQ(g, -1.0);
    int i = -1;
    EXPECT_FALSE(d.get("bool", i));     // 1 stored, a 4-byte field
    EXPECT_EQ(i, -1);
    bool b = false;
    EXPECT_FALSE(d.get("float", b));    // 4 stored, a 1-byte field
    EXPECT_FALSE(b);
    EXPECT_TRUE(d.get("float", f));
    EXPECT_EQ(f, 1.5f);
}

// The camera reads a snapshot field by field: a field stored at another size (a snapshot of
// another build, or a damaged one) leaves that field as it was and the others are read.
TEST(StateDump, TheCameraKeepsEachFieldStoredAtAnotherSize)
{
    FW::CameraControls saved;
    saved.m_position = FW::Vec3f(1.0f, 2.0f, 3.0f);
    saved.m_fov = 33.0f;
    saved.m_near = 0.25f;
    saved.m_keepAligned = true;
    StateDump d;
    saved.writeState(d);
    d.pushOwner("CameraControls");
    d.set("m_fov", 90.0);            // a double: 8 bytes where the field has 4
    d.set("m_keepAligned", 0);       // an int: 4 bytes where the field has 1
    d.set("m_near", (short)7);       // 2 bytes
    d.popOwner();
    FW::CameraControls cam;
    cam.m_fov = 45.0f;
    cam.m_near = 0.5f;
    cam.m_keepAligned = true;
    cam.readState(d);
    EXPECT_EQ(cam.m_position, FW::Vec3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(cam.m_fov, 45.0f);
    EXPECT_EQ(cam.m_near, 0.5f);
    EXPECT_TRUE(cam.m_keepAligned);
}

} // namespace
