// Point-list files: number format, reading any layout, short and absurd files, safe saves.
#include "tests/support/TempDir.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FW;

namespace {

class PointFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path.empty()); }
    std::string path(const std::string& name) const { return dir.file(name); }
    void put(const std::string& name, const std::string& text) const { dir.write(name, text); }
    std::string get(const std::string& name) const
    {
        std::ifstream f(path(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::vector<Vec3f> read(const std::string& name) const
    {
        std::vector<Vec3f> pts = {Vec3f(7, 7, 7)};   // must be replaced, not appended to
        readPointFile(path(name), pts);
        return pts;
    }
    // The names in the scratch folder, sorted.
    std::vector<std::string> dirEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    vtest::TempDir dir{"pointfile"};
};

void expectVec(const Vec3f& a, const Vec3f& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// A locale whose decimal separator is a comma, as some desktops set.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST_F(PointFileTest, WritesTheCountThenShortestSixDigitLines)
{
    ASSERT_TRUE(writePointFile(path("a.txt"), {Vec3f(1, 2.5f, -3), Vec3f(1234.5678f, 0.0001f, 100000)}));
    EXPECT_EQ(get("a.txt"), "2\n1 2.5 -3\n1234.57 0.0001 100000\n");

    struct Case { F32 v; const char* text; };
    const Case cases[] = {{0.5f, "0.5"}, {1.5e9f, "1.5e+09"}, {-0.0f, "-0"}, {123456789.0f, "1.23457e+08"},
                          {1e-5f, "1e-05"}, {0.1f, "0.1"}, {1e6f, "1e+06"}, {999999.0f, "999999"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatPointList({Vec3f(c.v, 0, 0)}), std::string("1\n") + c.text + " 0 0\n");
    EXPECT_EQ(formatPointList({}), "0\n");
}

TEST_F(PointFileTest, RoundTripKeepsSixSignificantDigits)
{
    std::vector<Vec3f> pts;
    for (int i = 0; i < 40; ++i)
        pts.push_back(Vec3f(std::sin((F32)i) * 3000.0f, 1.0f / (F32)(i + 1), -1.2345678e-3f * (F32)(i * i)));
    ASSERT_TRUE(writePointFile(path("r.txt"), pts));
    std::vector<Vec3f> back = read("r.txt");
    ASSERT_EQ(back.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[i][c], pts[i][c], 6e-6f * std::fabs(pts[i][c]) + 1e-30f) << i << "," << c;
}

TEST_F(PointFileTest, AnyWhiteSpaceCrlfAndFloatNotations)
{
    put("canon.txt", "3\n1 2 3\n4 5 6\n7 8 9\n");
    put("loose.txt", "3\r\n1\t2   3\r\n\r\n\r\n4 5\n6\r\n   7\t\t8 9");
    put("notation.txt", "3\n1e0 +2 3.\n4.0E+0 .5e1 6.000\n70e-1 8 9.0\n");
    std::vector<Vec3f> canon = read("canon.txt");
    ASSERT_EQ(canon.size(), 3u);
    expectVec(canon[2], Vec3f(7, 8, 9));
    for (const char* name : {"loose.txt", "notation.txt"}) {
        std::vector<Vec3f> other = read(name);
        ASSERT_EQ(other.size(), 3u) << name;
        for (size_t i = 0; i < 3; ++i)
            expectVec(other[i], canon[i]);
    }
}

TEST_F(PointFileTest, ShortFilesPadWithZerosAndTrailingTextIsIgnored)
{
    // What the reading made up is said on stderr, naming the file: says is a part of that
    // line, or null when the file is whole.
    struct Case { const char* text; std::vector<Vec3f> expected; const char* says; };
    const Case cases[] = {
        {"0\n", {}, nullptr},
        {"0\n1 2 3\n", {}, nullptr},
        {"4\n1 2 3\n4 5 6\n", {Vec3f(1, 2, 3), Vec3f(4, 5, 6), Vec3f(), Vec3f()}, "holds 2 whole points of its count of 4"},
        {"2\n1 2 3\n4 5", {Vec3f(1, 2, 3), Vec3f(4, 5, 0)}, "holds 1 whole points"},
        {"3\n1 2 x 4 5 6\n", {Vec3f(1, 2, 0), Vec3f(), Vec3f()}, "\"x\" in point 1 is not a finite number"},
        {"1\n1 2 3\n4 5 6\ntrailing words\n", {Vec3f(1, 2, 3)}, nullptr},
        {"2\n", {Vec3f(), Vec3f()}, "holds 0 whole points"},
        {"6\nnan nan nan\n", std::vector<Vec3f>(6, Vec3f()), "\"nan\" in point 1 is not a finite number"},
        {"2\n1 2 3\n1e39 0 0\n", {Vec3f(1, 2, 3), Vec3f()}, "\"1e39\" in point 2 is not a finite number"},
    };
    for (const Case& c : cases) {
        put("s.txt", c.text);
        ::testing::internal::CaptureStderr();
        std::vector<Vec3f> got = read("s.txt");
        std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i)
            expectVec(got[i], c.expected[i]);
        if (!c.says) {
            EXPECT_EQ(said, "") << c.text;
            continue;
        }
        EXPECT_NE(said.find(c.says), std::string::npos) << c.text << ": " << said;
        EXPECT_NE(said.find(path("s.txt")), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

TEST_F(PointFileTest, MissingFileOrNoCountGivesAnEmptyList)
{
    EXPECT_TRUE(read("does_not_exist.txt").empty());
    // A named pipe nobody writes to: refused at once, not waited on.
    dir.fifo("pipe.txt");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(read("pipe.txt").empty());
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path("pipe.txt") + "': it is not a regular file"), std::string::npos) << said;
    for (const char* text : {"", "   \n", "abc\n1 2 3\n", "x3\n"}) {
        put("bad.txt", text);
        EXPECT_TRUE(read("bad.txt").empty()) << "'" << text << "'";
    }
}

TEST_F(PointFileTest, AbsurdCountsReadOnlyWhatIsThere)
{
    ::testing::internal::CaptureStderr();
    // 2^64 - 1, a negative count (which wraps), and a count past the padding limit.
    for (const char* text : {"18446744073709551615\n1 2 3\n", "-1\n1 2 3\n", "100000\n1 2 3\n"}) {
        put("big.txt", text);
        std::vector<Vec3f> got = read("big.txt");
        ASSERT_EQ(got.size(), 1u) << text;
        expectVec(got[0], Vec3f(1, 2, 3));
        EXPECT_LT(got.capacity(), 64u);
    }
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("claims"), std::string::npos);
    EXPECT_NE(out.find(path("big.txt")), std::string::npos) << out;
    // Past the range of a 64-bit count: no count at all.
    put("huge.txt", "99999999999999999999999\n1 2 3\n");
    EXPECT_TRUE(read("huge.txt").empty());
    // The largest count still padded.
    put("edge.txt", std::to_string(kMaxPaddedPoints) + "\n1 2 3\n");
    std::vector<Vec3f> edge = read("edge.txt");
    ASSERT_EQ(edge.size(), kMaxPaddedPoints);
    expectVec(edge[0], Vec3f(1, 2, 3));
    expectVec(edge.back(), Vec3f(0, 0, 0));
}

TEST_F(PointFileTest, NumbersIgnoreTheProcessLocale)
{
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    std::string text = formatPointList({Vec3f(1234.5f, 0.25f, -2.5f)});
    put("loc.txt", "1\n1234.5 0.25 -2.5\n");
    std::vector<Vec3f> got = read("loc.txt");
    std::locale::global(old);
    EXPECT_EQ(text, "1\n1234.5 0.25 -2.5\n");
    ASSERT_EQ(got.size(), 1u);
    expectVec(got[0], Vec3f(1234.5f, 0.25f, -2.5f));
}

TEST_F(PointFileTest, SaveReplacesTheOldFileWithoutLeftovers)
{
    put("p.txt", "1\n9 9 9\n");
    // A link planted where a temporary file of a fixed name would go, into a file that
    // must not change: the save goes nowhere near it.
    put("committed.txt", "1\n7 7 7\n");
    ASSERT_EQ(symlink(path("committed.txt").c_str(), path("p.txt.tmp").c_str()), 0);
    ASSERT_TRUE(writePointFile(path("p.txt"), {Vec3f(1, 2, 3), Vec3f(4, 5, 6)}));
    EXPECT_EQ(get("p.txt"), "2\n1 2 3\n4 5 6\n");
    EXPECT_EQ(get("committed.txt"), "1\n7 7 7\n");
    EXPECT_EQ(unlink(path("p.txt.tmp").c_str()), 0);
    EXPECT_EQ(dirEntries(), (std::vector<std::string>{"committed.txt", "p.txt"}));
}

TEST_F(PointFileTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const std::string old = "3\n1 1 1\n2 2 2\n3 3 3\n";
    put("keep.txt", old);
    // A file-size limit below the new file: the write fails part-way (the signal the
    // limit sends would otherwise end the process). Above the message, which the capture
    // writes to a file of its own.
    std::vector<Vec3f> many(400, Vec3f(1.25f, -2.5f, 1000.125f));
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit small = was;
    small.rlim_cur = 2048;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = writePointFile(path("keep.txt"), many);
    setrlimit(RLIMIT_FSIZE, &was);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(get("keep.txt"), old);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"keep.txt"}) << "no temporary file left";
    EXPECT_NE(out.find("Could not save point file"), std::string::npos);
    EXPECT_NE(out.find("keep.txt"), std::string::npos);

    // A folder that does not exist.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(writePointFile(path("no/such/folder/p.txt"), {Vec3f(1, 2, 3)}));
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not save point file"), std::string::npos);
}

TEST_F(PointFileTest, TheWholeFileChecksReadTheFileAsTheTolerantReaderDoes)
{
    // The camera-path check and the checked reader want a file whole; where they take it,
    // the tolerant reader reads the same points without a word, and where the tolerant
    // reader has to make points up or leave them out, they refuse it. They take the count
    // as a signed number: a negative one, or one past its range, is no count to them.
    struct Case {
        const char* text;
        const char* cameraProblem;   // null: a usable camera path
        const char* checkedSays;     // null: the checked reader (four points or more) takes it
    };
    const Case cases[] = {
        {"4\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n", nullptr, nullptr},
        {"5\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n4\t4\r\n4 trailing words\n", nullptr, nullptr},
        {"3\n0 0 0\n1 1 1\n2 2 2\n", "fewer than four points", "holds 3 points; it needs 4 or more"},
        {"6\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n", "fewer points than its count", "claims 6 points but holds 4 readable ones"},
        {"4\n0 0 0\n1 inf 1\n2 2 2\n3 3 3\n", "a coordinate that is not a finite number",
         "claims 4 points but holds 1 readable ones"},
        {"points\n", "no point count on the first line", "does not start with a point count"},
        {"-1\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n", "fewer than four points", "does not start with a point count"},
        {"18446744073709551615\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n", "no point count on the first line",
         "does not start with a point count"},
    };
    for (const Case& c : cases) {
        put("c.txt", c.text);
        const char* camera = cameraPathProblem(c.text);
        if (c.cameraProblem)
            EXPECT_STREQ(camera, c.cameraProblem) << c.text;
        else
            EXPECT_EQ(camera, nullptr) << c.text << ": " << camera;
        std::vector<Vec3f> checked = {Vec3f(7, 7, 7)}, tolerant;
        std::string why, problem;
        bool took = readPointFileChecked(path("c.txt"), 4, checked, why);
        bool counted = parsePointList(c.text, tolerant, &problem);
        if (!c.checkedSays) {
            EXPECT_TRUE(took) << c.text << ": " << why;
            EXPECT_TRUE(counted && problem.empty()) << c.text << ": " << problem;
            ASSERT_EQ(checked.size(), tolerant.size()) << c.text;
            for (size_t i = 0; i < checked.size(); ++i)
                expectVec(checked[i], tolerant[i]);
            continue;
        }
        EXPECT_FALSE(took) << c.text;
        EXPECT_TRUE(checked.empty()) << c.text;
        EXPECT_NE(why.find(c.checkedSays), std::string::npos) << c.text << ": " << why;
        EXPECT_NE(why.find(path("c.txt")), std::string::npos) << why;
        EXPECT_TRUE(!counted || !problem.empty() || tolerant.size() < 4) << c.text;
    }
}
