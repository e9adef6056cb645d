// tools/platform_demo runs on a 640 x 360 X server of its own: full screen, a client-array
// strip, a label and the panel for a few frames, no GL error, exit code 0.
#include "tests/support/TestSupport.hpp"
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

std::string demoBinary()
{
    // The program is <build>/velmora; the tools build into <build>/tools/<name>/.
    std::string program = VELMORA_BINARY;
    return program.substr(0, program.find_last_of('/')) + "/tools/platform_demo/tool_platform_demo";
}

} // namespace

TEST(PlatformDemo, RunsFullScreenAndExitsWithCodeZero)
{
    ASSERT_EQ(access(demoBinary().c_str(), X_OK), 0) << demoBinary() << " is missing: build the target tool_platform_demo";
    vtest::XServer x(640, 360);
    ASSERT_TRUE(x.ok());
    vtest::Process p({demoBinary(), "30"}, vtest::sourceDir(), {"DISPLAY=" + x.name(), "VELMORA_TEST=1"});
    p.wait();
    ASSERT_FALSE(p.timedOut) << p.output();
    EXPECT_EQ(p.exitCode, 0) << p.output();
    // The context the program needs, whatever else the driver's version string says
    // ("4.5 (Compatibility Profile) Mesa ..." on one driver, "4.6 (...)" on another).
    std::smatch m;
    const std::string out = p.output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("window 640 x 360, (\\d+)\\.(\\d+)[^\\n]*\\(Compatibility Profile\\)")))
        << out;
    EXPECT_GE(std::stoi(m[1]) * 10 + std::stoi(m[2]), 45) << out;
    EXPECT_NE(p.output().find("closing after 30 frames"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("done"), std::string::npos) << p.output();
}
