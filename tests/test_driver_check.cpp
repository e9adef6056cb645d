// What the program asks of the GL driver: each need the driver's offer falls short of is
// named, and the real program on a driver made older with Mesa's version overrides stops
// with what it needs and what the driver offers, exit code 1, before any shader is built.
#include "platform/DriverCheck.hpp"
#include "runtime/SyncTrack.hpp"
#include "tests/support/TestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace FW;

namespace {

// serving() builds an offer that meets every need, so each case below changes one field of a fresh
// copy and only the need tied to that field can show up as a shortfall; the three strings only
// feed the message test.
DriverOffer serving()
{
    DriverOffer o;
    o.glVersion = 45;
    o.glslVersion = 450;
    o.combinedTextureUnits = 96;
    o.vertexStorageBlocks = 16;
    // 1LL << 27 is 134217728 bytes, four times the 33554432 the check names, while the 1 << 24
    // case (16777216) falls short.
    o.storageBlockBytes = 1LL << 27;
    // 1 << 27 texels is well above the 524288 the check asks for; the 65536 case sits below it.
    o.textureBufferTexels = 1 << 27;
    o.version = "4.5 (Compatibility Profile) Mesa 22.3.6";
    o.glsl = "4.50";
    o.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    return o;
}

TEST(DriverCheck, EachNeedTheOfferFallsShortOfIsNamed)
{
    // Each case is a label for the failure output, a change laid over serving(), and the exact
    // list of shortfalls expected, in order.
    struct Case {
        const char* what;
        void (*change)(DriverOffer&);
        std::vector<std::string> shortfalls;
    };
    // An empty list means the changed offer passes, as the 4.6 case shows a newer driver must; the
    // 3.3 case also fixes the order, the OpenGL version before GLSL.
    const Case cases[] = {
        {"a 4.5 compatibility driver", [](DriverOffer&) {}, {}},
        {"4.6", [](DriverOffer& o) { o.glVersion = 46; o.glslVersion = 460; }, {}},
        {"4.4", [](DriverOffer& o) { o.glVersion = 44; }, {"OpenGL 4.5: the driver offers 4.4"}},
        {"core profile", [](DriverOffer& o) { o.coreProfile = true; },
         {"the compatibility profile: the driver made a core profile context"}},
        {"GLSL 4.40", [](DriverOffer& o) { o.glslVersion = 440; },
         {"GLSL 4.50 (\"#version 450 compatibility\"): the driver offers 4.40"}},
        {"no GLSL", [](DriverOffer& o) { o.glslVersion = 0; },
         {"GLSL 4.50 (\"#version 450 compatibility\"): the driver offers none it names"}},
        {"16 units", [](DriverOffer& o) { o.combinedTextureUnits = 16; },
         {"32 combined texture image units: the driver offers 16"}},
        {"no vertex storage", [](DriverOffer& o) { o.vertexStorageBlocks = 0; },
         {"a shader storage block in the vertex stage: the driver offers 0"}},
        {"16 MiB storage blocks", [](DriverOffer& o) { o.storageBlockBytes = 1 << 24; },
         {"shader storage blocks of 33554432 bytes: the driver offers 16777216"}},
        {"the 4.5 minimum of buffer texels", [](DriverOffer& o) { o.textureBufferTexels = 65536; },
         {"buffer textures of 524288 texels: the driver offers 65536"}},
        // Below 4.5 the limits are not judged: the version says it.
        {"3.3 with nothing", [](DriverOffer& o) { o = DriverOffer(); o.glVersion = 33; o.glslVersion = 330; },
         {"OpenGL 4.5: the driver offers 3.3", "GLSL 4.50 (\"#version 450 compatibility\"): the driver offers 3.30"}},
    };
    // A fresh serving() per case keeps one case's change from leaking into the next.
    for (const Case& c : cases) {
        DriverOffer o = serving();
        c.change(o);
        // Whole vectors are compared, so an extra shortfall, a missing one or a changed order all
        // fail.
        EXPECT_EQ(driverShortfalls(o), c.shortfalls) << c.what;
    }

    // Only the version falls short here, yet the expected message still gives the full list of
    // needs and the driver's renderer, version string and GLSL string.
    DriverOffer old = serving();
    old.glVersion = 44;
    old.version = "4.4 (Compatibility Profile) Mesa 22.3.6";
    std::string msg = driverShortfallMessage("Velmora by Quistrel", old, driverShortfalls(old));
    EXPECT_EQ(msg, "Velmora by Quistrel cannot run on this OpenGL driver. It needs:\n"
                   "  OpenGL 4.5: the driver offers 4.4\n"
                   "All it needs: OpenGL 4.5 with the compatibility profile, GLSL 4.50, 32 combined texture image "
                   "units, a shader storage block in the vertex stage, shader storage blocks of 33554432 bytes and buffer "
                   "textures of 524288 texels.\n"
                   "The driver: llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.4 (Compatibility Profile) Mesa 22.3.6, "
                   "GLSL 4.50.");
    // Only a fragment is checked: with no third argument given, the message must still say that no
    // context of any version could be made.
    EXPECT_NE(noContextMessage("P", "SDL: no", nullptr).find("would not make an OpenGL context of any version"),
              std::string::npos);
}

TEST(DriverCheck, TheGLSLVersionIsReadFromTheDriversString)
{
    // "4.6" and "4.60" both give 460, so one minor digit counts as tens; a leading "OpenGL ES GLSL
    // ES" is passed over, trailing text after a space is ignored, and "GLSL4.50x" or an empty
    // string give 0.
    const std::pair<const char*, int> cases[] = {
        {"4.50", 450}, {"4.60 NVIDIA", 460}, {"4.40", 440}, {"4.6", 460}, {"OpenGL ES GLSL ES 3.20", 320},
        {"1.30 - Build 9.17.10", 130}, {"", 0}, {"unknown", 0}, {"GLSL4.50x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseGLSLVersion(c.first), c.second) << c.first;
}

// The program under Mesa's overrides, with every shader Mesa builds dumped ("name: GLSL<n>"
// heads the dump of each; the cache off, so none is skipped).
struct OverrideCase {
    // The name labels the instance through PrintTo and the name lambda at instantiation.
    const char* name;
    // These variables are appended after the common ones, so each case's overrides reach Mesa.
    std::vector<std::string> env;
    std::vector<std::string> said;   // what the output must hold
};

// The three cases below 4.5 fail when the context is made, so they expect the no-context message;
// GLSL440 and CoreProfile get a context and are judged by driverShortfalls.
const OverrideCase OverrideCases[] = {
    {"GL44", {"MESA_GL_VERSION_OVERRIDE=4.4COMPAT"},
     {"Could not create an OpenGL 4.5 compatibility profile context",
      "Without a version request the driver offers: ", "OpenGL 4.4 (Compatibility Profile)"}},
    {"GL43", {"MESA_GL_VERSION_OVERRIDE=4.3COMPAT"},
     {"Could not create an OpenGL 4.5 compatibility profile context", "OpenGL 4.3 (Compatibility Profile)"}},
    {"GL33", {"MESA_GL_VERSION_OVERRIDE=3.3COMPAT"},
     {"Could not create an OpenGL 4.5 compatibility profile context", "OpenGL 3.3 (Compatibility Profile)"}},
    {"GLSL440", {"MESA_GL_VERSION_OVERRIDE=4.5COMPAT", "MESA_GLSL_VERSION_OVERRIDE=440"},
     {"cannot run on this OpenGL driver. It needs:\n"
      "  GLSL 4.50 (\"#version 450 compatibility\"): the driver offers 4.40\n",
      "The driver: ", "GLSL 4.40."}},
    {"CoreProfile", {"MESA_GL_VERSION_OVERRIDE=4.5FC"},
     {"  the compatibility profile: the driver made a core profile context\n", "(Core Profile)"}},
};

// Without this, gtest would print the parameter as raw bytes in failure messages.
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

class DriverBelowTheNeeds : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(DriverBelowTheNeeds, StopsSayingWhatItNeedsAndWhatTheDriverOffersBeforeAnyShader)
{
    const OverrideCase& c = GetParam();
    vtest::XServer x(320, 180);
    ASSERT_TRUE(x.ok());
    vtest::Sandbox sandbox;
    // MESA_GLSL=dump makes Mesa print each shader it builds, which the "name: GLSL" check below
    // relies on.
    std::vector<std::string> env = {"DISPLAY=" + x.name(), "VELMORA_TEST=1", "MESA_GLSL=dump",
                                    "MESA_SHADER_CACHE_DISABLE=true"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    vtest::Process p({VELMORA_BINARY}, sandbox.path, env);
    p.wait();
    std::string out = p.output();
    // Exit code 1 is the stop the check makes; the whole output goes with a failure for diagnosis.
    EXPECT_EQ(p.exitCode, 1) << out;
    // Both messages give the whole of the needs.
    const std::string needs = "OpenGL 4.5 with the compatibility profile, GLSL 4.50, 32 combined texture image units";
    // Two message forms are accepted: the no-context one says "needs" directly, while the
    // shortfall one says "cannot run" and then "All it needs".
    EXPECT_TRUE(out.find("Velmora by Quistrel needs " + needs) != std::string::npos ||
                (out.find("Velmora by Quistrel cannot run on this OpenGL driver") != std::string::npos &&
                 out.find("All it needs: " + needs) != std::string::npos))
        << out;
    EXPECT_NE(out.find("llvmpipe"), std::string::npos) << "the renderer is named\n" << out;
    for (const std::string& s : c.said)
        EXPECT_NE(out.find(s), std::string::npos) << s << "\n---\n" << out;
    // No dump head means Mesa built no shader before the program stopped.
    EXPECT_EQ(out.find("name: GLSL"), std::string::npos) << "a shader was built\n" << out.substr(0, 2000);
    EXPECT_EQ(out.find("Could not compile shader"), std::string::npos) << out;
    // "audio:" is printed once the music starts, so its absence shows the stop came before it.
    EXPECT_EQ(out.find("audio:"), std::string::npos) << "stopped before the music\n" << out;
}

// The lambda names each instance by its case, for example
// MesaOverrides/DriverBelowTheNeeds.StopsSaying...BeforeAnyShader/GL44.
INSTANTIATE_TEST_SUITE_P(MesaOverrides, DriverBelowTheNeeds, ::testing::ValuesIn(OverrideCases),
                         [](const ::testing::TestParamInfo<OverrideCase>& i) { return std::string(i.param.name); });

// Mesa applies its GLSL override to core contexts only: the compatibility context still
// takes "#version 450 compatibility", and the program must build every shader and play. It
// ends at its first frame here, on a scene_index past the last scene.
TEST(DriverCheck, AGLSLOverrideTheCompatibilityContextIgnoresLetsTheProgramStart)
{
    vtest::XServer x(320, 180);
    ASSERT_TRUE(x.ok());
    vtest::Sandbox sandbox;
    // One step key at time 0 sets scene_index from the very first frame.
    sandbox.writeTrack("scene_index", {{0, 6.0f, (S32)KeyType::Step}});
    vtest::Process p({VELMORA_BINARY}, sandbox.path,
                     {"DISPLAY=" + x.name(), "VELMORA_TEST=1", "MESA_GLSL_VERSION_OVERRIDE=440"});
    // The longer limit leaves room for building every shader before the first frame.
    p.wait(240.0);
    std::string out = p.output();
    // Either Mesa behaviour is accepted; only the one that refuses has its message checked.
    if (out.find("cannot run on this OpenGL driver") != std::string::npos) {
        // A Mesa that applies it to compatibility contexts too: then the check must say so.
        EXPECT_EQ(p.exitCode, 1) << out;
        EXPECT_NE(out.find("GLSL 4.50 (\"#version 450 compatibility\"): the driver offers 4.40"), std::string::npos)
            << out;
        return;
    }
    // Exit code 0 is the normal end after the first frame.
    EXPECT_EQ(p.exitCode, 0) << out;
    EXPECT_NE(out.find("audio:"), std::string::npos) << "started the music\n" << out;
    EXPECT_EQ(out.find("Could not compile shader"), std::string::npos) << out;
}

} // namespace
