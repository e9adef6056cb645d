// The track player: interpolation, file reading and the device's registry.
#include "runtime/SyncTrack.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace FW;
namespace fs = std::filesystem;

namespace {

// A track over keys the test owns; nothing to free.
SyncTrack trackOf(std::vector<TrackKey>& keys)
{
    SyncTrack t;
    // The cast is needed only because the name field is a non-const char pointer; the literal is
    // never freed or changed.
    t.name = const_cast<char*>("test");
    // An empty vector gives a null key pointer, the same state a read with no keys leaves.
    t.keys = keys.empty() ? nullptr : keys.data();
    t.keyCount = keys.size();
    return t;
}

void appendU64(std::vector<unsigned char>& out, U64 v)
{
    for (int b = 0; b < 8; ++b)
        out.push_back((unsigned char)(v >> (8 * b)));
}

void appendKey(std::vector<unsigned char>& out, S32 row, F32 value, unsigned char typeByte)
{
    U32 r;
    U32 v;
    std::memcpy(&r, &row, 4);
    std::memcpy(&v, &value, 4);
    for (int b = 0; b < 4; ++b)
        out.push_back((unsigned char)(r >> (8 * b)));
    for (int b = 0; b < 4; ++b)
        out.push_back((unsigned char)(v >> (8 * b)));
    out.push_back(typeByte);
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    // fwrite is skipped for an empty vector, which leaves a zero-length file.
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // ASSERT inside a void helper only returns from the helper; the calling test carries on after
    // recording the failure.
    ASSERT_EQ(written, bytes.size()) << path;
}

SyncTrack emptyTrack()
{
    SyncTrack t;
    t.name = nullptr;
    t.keys = nullptr;
    t.keyCount = 0;
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Interpolation

struct PairCase {
    // The type of the first key of the pair; the second key is always a step.
    S32 type;
    F64 row;
    F32 expected;
};

TEST(SyncTrackValue, PairOfKeysAtRows10And20ForEveryKeyType)
{
    // Keys are row 10 with value 1 and row 20 with value 3. Smooth at row 12.5 is t=0.25, where
    // 3t²-2t³ is 0.15625, giving 1.3125. Quadratic there gives t², which is 0.0625, so the value
    // is 1.125. At row 19.5, t=0.95: smooth gives 0.99275, so 2.9855; quadratic gives 0.9025, so
    // 2.805.
    const PairCase cases[] = {
        // Step holds the first value up to the second key.
        {0, 9.99, 1.0f}, {0, 10.0, 1.0f}, {0, 15.0, 1.0f}, {0, 19.5, 1.0f}, {0, 19.99, 1.0f},
        {0, 20.0, 3.0f}, {0, 1000.0, 3.0f},
        {1, 9.99, 1.0f}, {1, 10.0, 1.0f}, {1, 12.5, 1.5f}, {1, 15.0, 2.0f}, {1, 19.5, 2.9f},
        {1, 19.99, 2.998f}, {1, 20.0, 3.0f}, {1, 1000.0, 3.0f},
        {2, 9.99, 1.0f}, {2, 10.0, 1.0f}, {2, 12.5, 1.3125f}, {2, 15.0, 2.0f}, {2, 19.5, 2.9855f},
        {2, 20.0, 3.0f}, {2, 1000.0, 3.0f},
        {3, 9.99, 1.0f}, {3, 10.0, 1.0f}, {3, 12.5, 1.125f}, {3, 15.0, 1.5f}, {3, 19.5, 2.805f},
        {3, 20.0, 3.0f}, {3, 1000.0, 3.0f},
        // Unknown types give 0 between the keys, but the ends still hold the key values.
        {4, 9.99, 1.0f}, {4, 10.0, 0.0f}, {4, 15.0, 0.0f}, {4, 19.99, 0.0f}, {4, 20.0, 3.0f},
        {4, 1000.0, 3.0f},
        {-1, 9.99, 1.0f}, {-1, 10.0, 0.0f}, {-1, 15.0, 0.0f}, {-1, 20.0, 3.0f},
        {-128, 12.0, 0.0f}, {-128, 1000.0, 3.0f},
        // Rows before the music starts.
        {1, -1.0, 1.0f}, {1, -1e9, 1.0f},
    };
    for (const PairCase& c : cases) {
        // A new pair is built per case so that only the type of the first key changes.
        std::vector<TrackKey> keys = {{10, 1.0f, c.type}, {20, 3.0f, (S32)KeyType::Step}};
        SyncTrack t = trackOf(keys);
        // The comparison is exact, so the expected floats are the results the player's own
        // arithmetic produces.
        EXPECT_EQ(getTrackValue(&t, c.row), c.expected) << "type " << c.type << " row " << c.row;
    }
}

TEST(SyncTrackValue, LastKeyTypeIsNeverUsed)
{
    for (S32 lastType : {0, 1, 2, 3, 4, -1}) {
        // Only the left key of a pair chooses the curve, and past the last key its value holds
        // whatever its type.
        std::vector<TrackKey> keys = {{10, 1.0f, 1}, {20, 3.0f, lastType}};
        SyncTrack t = trackOf(keys);
        EXPECT_EQ(getTrackValue(&t, 15.0), 2.0f);
        EXPECT_EQ(getTrackValue(&t, 25.0), 3.0f);
    }
}

TEST(SyncTrackValue, FractionalRowBetweenAdjacentRowsInterpolates)
{
    // Keys on adjacent rows 10 and 11: row 10.5 is t=0.5, giving 5; row 10.25 is t=0.25, giving
    // 4.5.
    std::vector<TrackKey> keys = {{10, 4.0f, 1}, {11, 6.0f, 0}};
    SyncTrack t = trackOf(keys);
    EXPECT_EQ(getTrackValue(&t, 10.5), 5.0f);
    EXPECT_EQ(getTrackValue(&t, 10.25), 4.5f);
}

TEST(SyncTrackValue, DifferenceIsTakenInSinglePrecision)
{
    // 33554436 - 1 rounds to 33554436 in F32; halfway is then 16777219, which rounds to
    // 16777220. With the difference in double the result would be 16777218.
    std::vector<TrackKey> keys = {{0, 1.0f, 1}, {2, 33554436.0f, 0}};
    SyncTrack t = trackOf(keys);
    EXPECT_EQ(getTrackValue(&t, 1.0), 16777220.0f);
}

TEST(SyncTrackValue, OneKeyHoldsEverywhere)
{
    // With one key there is no pair to interpolate, so its linear type has no effect on either
    // side.
    std::vector<TrackKey> keys = {{100, 7.25f, 1}};
    SyncTrack t = trackOf(keys);
    for (F64 row : {-5.0, 0.0, 99.99, 100.0, 100.5, 1e6})
        EXPECT_EQ(getTrackValue(&t, row), 7.25f) << row;
}

TEST(SyncTrackValue, NoKeysOrNoTrackIsZero)
{
    std::vector<TrackKey> none;
    SyncTrack t = trackOf(none);
    for (F64 row : {-5.0, 0.0, 50.0, 1e9})
        EXPECT_EQ(getTrackValue(&t, row), 0.0f);
    // A null track is accepted and gives 0, like an empty one.
    EXPECT_EQ(getTrackValue(nullptr, 3.0), 0.0f);
}

TEST(SyncTrackValue, NaNAndRowsOutsideS32GiveFirstKey)
{
    const F64 nan = std::numeric_limits<F64>::quiet_NaN();
    const F64 inf = std::numeric_limits<F64>::infinity();
    // A key at the most negative row must not turn these rows into an interpolation.
    std::vector<TrackKey> keys = {{INT32_MIN, 2.0f, 1}, {0, 4.0f, 1}, {INT32_MAX, 8.0f, 0}};
    SyncTrack t = trackOf(keys);
    // NaN, both infinities and any row outside the S32 range all give the first key's value, 2,
    // rather than an interpolation or a crash.
    for (F64 row : {nan, -nan, inf, -inf, 2147483648.0, 3e9, -2147483649.0, -1e300, 1e300})
        EXPECT_EQ(getTrackValue(&t, row), 2.0f) << row;
    // The edges of the range still interpolate, over row distances an S32 cannot hold.
    EXPECT_EQ(getTrackValue(&t, -2147483648.0), 2.0f);
    // t is (-1073741824+2147483648)/2147483648, which is 0.5, so the value is 2+2·0.5, which is 3.
    EXPECT_EQ(getTrackValue(&t, -1073741824.0), 3.0f);
    EXPECT_EQ(getTrackValue(&t, 2147483647.0), 8.0f);
    // Past the last key but still below 2^31, so the last key's value 8 holds.
    EXPECT_EQ(getTrackValue(&t, 2147483647.5), 8.0f);
}

TEST(SyncTrackValue, ManyKeysFindTheRightPair)
{
    std::vector<TrackKey> keys;
    // Keys every 3 rows with value i, all linear, so the midpoint 3i+1.5 must give i+0.5 for every
    // pair.
    for (S32 i = 0; i < 1000; ++i)
        keys.push_back({i * 3, (F32)i, 1});
    SyncTrack t = trackOf(keys);
    for (S32 i = 0; i < 999; ++i) {
        EXPECT_EQ(getTrackValue(&t, i * 3.0), (F32)i);
        EXPECT_EQ(getTrackValue(&t, i * 3.0 + 1.5), (F32)i + 0.5f);
    }
    // Row 5000 lies past the last key, row 2997, so its value 999 holds.
    EXPECT_EQ(getTrackValue(&t, 5000.0), 999.0f);
}

TEST(SyncTrackFind, ExactIndexOrComplementOfInsertionPoint)
{
    std::vector<TrackKey> keys = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    SyncTrack t = trackOf(keys);
    // A missing row gives the bitwise complement of where it would be inserted: 15 goes before
    // index 1, so it gives ~1, which is -2.
    const struct { S32 row; S32 expected; } cases[] = {
        {10, 0}, {20, 1}, {30, 2}, {5, ~0}, {15, ~1}, {25, ~2}, {35, ~3}, {INT32_MIN, ~0}, {INT32_MAX, ~3},
    };
    for (auto c : cases)
        EXPECT_EQ(findTrackKey(&t, c.row), c.expected) << c.row;
    std::vector<TrackKey> none;
    SyncTrack empty = trackOf(none);
    // -1 is ~0, so an empty or null track reads as "insert at 0".
    EXPECT_EQ(findTrackKey(&empty, 10), -1);
    EXPECT_EQ(findTrackKey(nullptr, 10), -1);
}

// ---------------------------------------------------------------------------------------
// Files

TEST(SyncTrackFile, WrittenKeysReadBackExactly)
{
    vtest::TempDir dir("sync");
    // The keys include -0.0, a value near the float limit, and the types 4 and -128, which no
    // interpolation uses, so the file must carry every bit as given.
    std::vector<TrackKey> keys = {{-40, -1.5f, 3}, {0, 0.1f, 0}, {7, 1e30f, 1}, {9, -0.0f, 2},
                                  {1000000, 3.0f, 4}, {2000000, 5.0f, -128}};
    std::string path = dir.file("a.track");
    ASSERT_TRUE(writeTrackFile(path.c_str(), keys.data(), keys.size()));
    EXPECT_EQ(fs::file_size(path), 8u + 9u * keys.size());

    SyncTrack t = emptyTrack();
    ASSERT_EQ(readTrackFile(&t, path.c_str()), TrackFile_Read);
    ASSERT_EQ(t.keyCount, keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(t.keys[i].row, keys[i].row);
        // The bits are compared because EXPECT_EQ would treat -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(&t.keys[i].value, &keys[i].value, 4), 0);
        EXPECT_EQ(t.keys[i].type, keys[i].type);
    }
    // The reader allocates the keys and the caller releases them with std::free.
    std::free(t.keys);
}

TEST(SyncTrackFile, LayoutIsLittleEndianNineBytesPerKey)
{
    vtest::TempDir dir("sync");
    std::vector<unsigned char> bytes;
    appendU64(bytes, 2);
    // Each byte of the row differs, so a wrong byte order cannot go unnoticed.
    appendKey(bytes, 0x01020304, 1.0f, 0x01);
    // 0xFE read as a signed byte is -2.
    appendKey(bytes, 0x01020305, -2.0f, 0xFE);
    std::string path = dir.file("raw.track");
    writeBytes(path, bytes);

    SyncTrack t = emptyTrack();
    ASSERT_EQ(readTrackFile(&t, path.c_str()), TrackFile_Read);
    ASSERT_EQ(t.keyCount, 2u);
    EXPECT_EQ(t.keys[0].row, 0x01020304);
    EXPECT_EQ(t.keys[0].value, 1.0f);
    EXPECT_EQ(t.keys[0].type, 1);
    EXPECT_EQ(t.keys[1].value, -2.0f);
    EXPECT_EQ(t.keys[1].type, -2);  // the type byte is sign-extended

    // The writer produces the same bytes.
    std::vector<TrackKey> keys = {{0x01020304, 1.0f, 1}, {0x01020305, -2.0f, -2}};
    std::string again = dir.file("again.track");
    ASSERT_TRUE(writeTrackFile(again.c_str(), keys.data(), keys.size()));
    FILE* f = std::fopen(again.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One spare byte in the buffer shows that the writer adds nothing after the last key.
    std::vector<unsigned char> written(bytes.size() + 1);
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), f), bytes.size());
    std::fclose(f);
    written.resize(bytes.size());
    EXPECT_EQ(written, bytes);
    std::free(t.keys);
}

struct FileCase {
    const char* what;
    std::vector<unsigned char> bytes;
    S32 result;
    // The rows the reader must keep, in order; an empty list also means a null key pointer.
    std::vector<S32> rowsKept;
    // True when exactly one stderr line naming the file is expected; false when there must be no
    // output at all.
    bool messageNamesFile;
};

TEST(SyncTrackFile, DamagedFilesKeepWhatCanBeTrustedAndSaySo)
{
    // Builds a header with the given count, keys whose value equals their row and whose type is 1,
    // then filler bytes.
    auto file = [](U64 count, std::vector<S32> rows, size_t extraBytes) {
        std::vector<unsigned char> b;
        appendU64(b, count);
        for (S32 r : rows)
            appendKey(b, r, (F32)r, 1);
        for (size_t i = 0; i < extraBytes; ++i)
            b.push_back(0xAB);
        return b;
    };
    std::vector<unsigned char> nonFinite, unknownType;
    appendU64(nonFinite, 3);
    appendKey(nonFinite, 1, 0.5f, 1);
    appendKey(nonFinite, 2, std::nanf(""), 1);
    appendKey(nonFinite, 3, INFINITY, 1);
    appendU64(unknownType, 2);
    // Type 7 on the first key is outside the known types, so the message is expected even though
    // the keys are read.
    appendKey(unknownType, 1, 0.5f, 7);
    appendKey(unknownType, 2, 1.0f, 0);
    // Finite values every form carries, however large, then pairs whose difference no float
    // holds: rows between them would give infinities and NaN.
    std::vector<unsigned char> huge, farApart;
    appendU64(huge, 3);
    appendKey(huge, 1, 1e10f, 2);
    appendKey(huge, 2, -1e38f, 1);
    appendKey(huge, 3, 1e38f, 3);
    // 3e38 minus -3e38 exceeds the F32 range, so interpolating between those keys overflows.
    appendU64(farApart, 4);
    appendKey(farApart, 1, -3e38f, 1);
    appendKey(farApart, 2, 3e38f, 2);
    appendKey(farApart, 3, -3e38f, 0);   // a step holds its value
    appendKey(farApart, 4, 3e38f, 1);
    // Reading stops at the first incomplete key and keeps every whole key before it. Rows that do
    // not strictly increase drop all keys. Bytes beyond the count are ignored without a message.
    const FileCase cases[] = {
        {"empty file", {}, TrackFile_Damaged, {}, true},
        {"count cut short", {3, 0, 0}, TrackFile_Damaged, {}, true},
        {"no keys", file(0, {}, 0), TrackFile_Read, {}, false},
        {"no keys, bytes after", file(0, {}, 20), TrackFile_Read, {}, false},
        {"bytes after last key are not read", file(2, {1, 2}, 5), TrackFile_Read, {1, 2}, false},
        {"short by whole keys", file(5, {1, 2, 3}, 0), TrackFile_Damaged, {1, 2, 3}, true},
        {"last key cut", file(4, {1, 2, 3}, 8), TrackFile_Damaged, {1, 2, 3}, true},
        {"count says all of memory", file(~0ull, {4, 8}, 0), TrackFile_Damaged, {4, 8}, true},
        {"count of 2^40", file(1ull << 40, {4}, 3), TrackFile_Damaged, {4}, true},
        {"count with no keys behind", file(1000000000, {}, 0), TrackFile_Damaged, {}, true},
        {"unsorted", file(3, {1, 5, 3}, 0), TrackFile_Damaged, {}, true},
        {"equal rows", file(3, {1, 5, 5}, 0), TrackFile_Damaged, {}, true},
        {"short and unsorted", file(4, {9, 2}, 0), TrackFile_Damaged, {}, true},
        // Read as they stand (the lookup gives what it gives), and said.
        {"value that is no number", nonFinite, TrackFile_Read, {1, 2, 3}, true},
        {"unknown key type", unknownType, TrackFile_Read, {1, 2}, true},
        {"huge values", huge, TrackFile_Read, {1, 2, 3}, false},
        {"values too far apart to interpolate", farApart, TrackFile_Read, {1, 2, 3, 4}, true},
    };
    vtest::TempDir dir("sync");
    int n = 0;
    for (const FileCase& c : cases) {
        // A separate file per case keeps one case's file from affecting the next.
        std::string path = dir.file("case" + std::to_string(n++) + ".track");
        writeBytes(path, c.bytes);
        SyncTrack t = emptyTrack();
        // stderr is captured so the test can tell a single message from silence.
        testing::internal::CaptureStderr();
        S32 result = readTrackFile(&t, path.c_str());
        std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, c.result) << c.what;
        ASSERT_EQ(t.keyCount, c.rowsKept.size()) << c.what;
        EXPECT_EQ(t.keys == nullptr, c.rowsKept.empty()) << c.what;
        for (size_t i = 0; i < c.rowsKept.size(); ++i)
            EXPECT_EQ(t.keys[i].row, c.rowsKept[i]) << c.what;
        if (c.messageNamesFile) {
            EXPECT_NE(err.find(path), std::string::npos) << c.what << ": " << err;
            // A damaged or suspicious file gives exactly one line, not one per bad key.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        } else {
            EXPECT_EQ(err, "") << c.what;
        }
        // Whatever was kept evaluates without surprises, unless the file itself holds them
        // or the message said so.
        if (c.bytes == farApart) {
            // The difference overflows to infinity, so even at the key's own row the result is not
            // finite.
            EXPECT_FALSE(std::isfinite(getTrackValue(&t, 1.0))) << c.what;
            EXPECT_FALSE(std::isfinite(getTrackValue(&t, 2.5))) << c.what;
            // Row 3.5 starts at the step key, which holds -3e38 without computing a difference.
            EXPECT_EQ(getTrackValue(&t, 3.5), -3e38f) << c.what;
        } else if (c.bytes != nonFinite) {
            // Every other case, except the NaN and infinity file, must give finite values at each
            // sampled row.
            for (F64 row : {1.0, 1.5, 2.5, 3.5})
                EXPECT_TRUE(std::isfinite(getTrackValue(&t, row))) << c.what << " at row " << row;
        }
        // This also runs when keys is null, since std::free accepts a null pointer.
        std::free(t.keys);
    }
}

TEST(SyncTrackFile, MissingFileIsSilentAndLeavesNoKeys)
{
    vtest::TempDir dir("sync");
    // A key is loaded first to show that a failed read clears what the track held before.
    std::vector<TrackKey> old = {{1, 1.0f, 0}};
    SyncTrack t = emptyTrack();
    t.keys = (TrackKey*)std::malloc(sizeof(TrackKey));
    t.keys[0] = old[0];
    t.keyCount = 1;
    testing::internal::CaptureStderr();
    // A missing file is silent, unlike a damaged one.
    EXPECT_EQ(readTrackFile(&t, dir.file("nothing.track").c_str()), TrackFile_CannotOpen);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(t.keyCount, 0u);
    EXPECT_EQ(t.keys, nullptr);
    EXPECT_EQ(getTrackValue(&t, 10.0), 0.0f);
    // A directory cannot be read as a track either.
    EXPECT_NE(readTrackFile(&t, dir.path.c_str()), TrackFile_Read);
    EXPECT_EQ(t.keyCount, 0u);
}

TEST(SyncTrackFile, WriterRefusesWhatWouldNotReadBack)
{
    vtest::TempDir dir("sync");
    std::string path = dir.file("w.track");
    // Types must fit a signed byte, -128 to 127, because the file stores one byte per type.
    const struct { const char* what; std::vector<TrackKey> keys; } cases[] = {
        {"unsorted", {{5, 0, 0}, {4, 0, 0}}},
        {"equal rows", {{5, 0, 0}, {5, 1, 0}}},
        {"type above a byte", {{5, 0, 128}}},
        {"type below a byte", {{5, 0, -129}}},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writeTrackFile(path.c_str(), c.keys.data(), c.keys.size())) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos) << c.what;
        // A refusal leaves no file behind, not even a partial one.
        EXPECT_FALSE(fs::exists(path)) << c.what;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeTrackFile(dir.file("no/such/dir.track").c_str(), nullptr, 0));
    testing::internal::GetCapturedStderr();
    // Zero keys with a null pointer is valid and writes only the 8-byte count.
    EXPECT_TRUE(writeTrackFile(path.c_str(), nullptr, 0));
    EXPECT_EQ(fs::file_size(path), 8u);
}

// ---------------------------------------------------------------------------------------
// Device

TEST(SyncDeviceTest, SameNameTwiceIsTheSameTrackReadOnce)
{
    vtest::TempDir dir("sync");
    std::string base = dir.file("sync");
    std::vector<TrackKey> keys = {{0, 1.0f, 1}, {10, 2.0f, 0}};
    ASSERT_TRUE(writeTrackFile((base + "_fov.track").c_str(), keys.data(), keys.size()));

    SyncDevice* device = createSyncDevice(base.c_str());
    ASSERT_NE(device, nullptr);
    const SyncTrack* first = getSyncTrack(device, "fov");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "fov");
    // Linear from 1 at row 0 to 2 at row 10 gives 1.5 at row 5.
    EXPECT_EQ(getTrackValue(first, 5.0), 1.5f);

    // Were the file read again, the track would change.
    std::vector<TrackKey> other = {{0, 9.0f, 0}};
    // The file is overwritten after the first lookup; if the device read it again, the value would
    // change.
    ASSERT_TRUE(writeTrackFile((base + "_fov.track").c_str(), other.data(), other.size()));
    const SyncTrack* second = getSyncTrack(device, "fov");
    // Same pointer, still one track and the old value: tracks are looked up by name and their
    // files are read only once.
    EXPECT_EQ(second, first);
    EXPECT_EQ(device->trackCount, 1);
    EXPECT_EQ(getTrackValue(second, 5.0), 1.5f);
    destroySyncDevice(device);
}

TEST(SyncDeviceTest, TracksKeepTheirAddressWhileTheArrayGrows)
{
    vtest::TempDir dir("sync");
    SyncDevice* device = createSyncDevice(dir.file("sync").c_str());
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->basePath, dir.file("sync").c_str());
    EXPECT_EQ(device->trackCount, 0);
    std::vector<const SyncTrack*> handed;
    // 300 tracks force the track array to grow many times.
    for (int i = 0; i < 300; ++i)
        handed.push_back(getSyncTrack(device, ("t" + std::to_string(i)).c_str()));
    EXPECT_EQ(device->trackCount, 300);
    for (int i = 0; i < 300; ++i) {
        // The array holds pointers to tracks, so a handed-out pointer stays valid when the array
        // grows.
        EXPECT_EQ(device->tracks[i], handed[i]);
        EXPECT_EQ(getSyncTrack(device, ("t" + std::to_string(i)).c_str()), handed[i]);
        EXPECT_EQ(handed[i]->keyCount, 0u);  // no files: silent, no keys
    }
    // An empty name is a name like any other.
    const SyncTrack* unnamed = getSyncTrack(device, "");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(getSyncTrack(device, ""), unnamed);
    // A null name or a null device gives null instead of a track.
    EXPECT_EQ(getSyncTrack(device, nullptr), nullptr);
    EXPECT_EQ(getSyncTrack(nullptr, "fov"), nullptr);

    // destroySyncTracks empties the registry but keeps the device usable; destroySyncDevice
    // accepts null.
    destroySyncTracks(device);
    EXPECT_EQ(device->trackCount, 0);
    EXPECT_EQ(device->tracks, nullptr);
    destroySyncDevice(device);
    destroySyncDevice(nullptr);
    EXPECT_EQ(createSyncDevice(nullptr), nullptr);
}

TEST(SyncDeviceTest, CreateSyncTrackAppendsAnEmptyTrack)
{
    SyncDevice* device = createSyncDevice("unused");
    ASSERT_NE(device, nullptr);
    // createSyncTrack gives the new track's index in the array.
    EXPECT_EQ(createSyncTrack(device, "a"), 0);
    EXPECT_EQ(createSyncTrack(device, "b"), 1);
    EXPECT_EQ(device->trackCount, 2);
    EXPECT_STREQ(device->tracks[1]->name, "b");
    // No file is read here, so the new track has no keys.
    EXPECT_EQ(device->tracks[1]->keys, nullptr);
    // Null arguments give -1 and leave the count unchanged.
    EXPECT_EQ(createSyncTrack(device, nullptr), -1);
    EXPECT_EQ(createSyncTrack(nullptr, "c"), -1);
    EXPECT_EQ(device->trackCount, 2);
    destroySyncDevice(device);
}

TEST(SyncDeviceTest, PathThatDoesNotFitGivesNoKeysAndAMessage)
{
    vtest::TempDir dir("sync");
    // Pad the base path so that base + "_n.track" is exactly the longest path that fits.
    std::string prefix = dir.path + "/";
    // The padding is the limit minus the directory prefix and the 8 characters of "_n.track".
    size_t pad = (size_t)SyncTrackMaxPath - prefix.size() - std::string("_n.track").size();
    std::string base = prefix + std::string(pad, 'a');
    std::vector<TrackKey> keys = {{0, 4.0f, 0}};
    ASSERT_EQ((base + "_n.track").size(), (size_t)SyncTrackMaxPath);
    ASSERT_TRUE(writeTrackFile((base + "_n.track").c_str(), keys.data(), 1));
    // "_nn.track" is one character longer, so its path exceeds SyncTrackMaxPath by exactly one.
    ASSERT_TRUE(writeTrackFile((base + "_nn.track").c_str(), keys.data(), 1));

    SyncDevice* device = createSyncDevice(base.c_str());
    ASSERT_NE(device, nullptr);
    testing::internal::CaptureStderr();
    // A path of exactly the maximum length is read silently.
    const SyncTrack* fits = getSyncTrack(device, "n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(getTrackValue(fits, 0.0), 4.0f);

    testing::internal::CaptureStderr();
    const SyncTrack* tooLong = getSyncTrack(device, "nn");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(tooLong, nullptr);
    EXPECT_EQ(tooLong->keyCount, 0u);
    // The overlong path gives a track with no keys and a message quoting the track name.
    EXPECT_NE(err.find("\"nn\""), std::string::npos) << err;

    // A name far longer than the buffer is no different.
    std::string huge(5000, 'x');
    testing::internal::CaptureStderr();
    const SyncTrack* hugeTrack = getSyncTrack(device, huge.c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(hugeTrack, nullptr);
    EXPECT_EQ(hugeTrack->keyCount, 0u);
    // The full name is kept even though the path built from it did not fit.
    EXPECT_EQ(std::string(hugeTrack->name), huge);
    destroySyncDevice(device);
}
