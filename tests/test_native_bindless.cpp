// The driver stand-in of tests/stand_in, preloaded here as in every NativeBindless.* test:
// it lists GL_ARB_bindless_texture, so the program takes the driver's own path, and it must
// refuse each breach of the extension's rules (and each compute write read without its
// barrier) as a driver would, or the suites run under it would prove nothing. Then the two
// scenes that take handles are drawn by the application under it, with the driver's path and
// with VELMORA_EMULATE_BINDLESS=1. (The textures the handles sample, pixel by pixel, are the
// scene and bindless tests' part: NativeBindless.WaterScene.*, NativeBindless.Bindless.*.)
#include "tests/support/GLTest.hpp"
#include "tests/support/Stills.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace FW;

namespace {

// RTLD_DEFAULT searches every object already loaded, so the symbol is found only when the library
// exporting velmora_bindless_stand_in was preloaded; each test then skips, rather than fails,
// against an ordinary driver.
bool standInLoaded() { return dlsym(RTLD_DEFAULT, "velmora_bindless_stand_in") != nullptr; }

// One skip message shared by the fixture and the play test, so both report the same cause.
const char* const NeedsStandIn = "needs tests/stand_in preloaded (ctest's NativeBindless.* tests set LD_PRELOAD)";

// Draws a single one-pixel point at the centre of clip space; on a 1 x 1 target that point covers
// the only pixel, which is the one the sampling test reads.
const char* const PointVS = "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); gl_PointSize = 1.0; }\n";

// `handled` takes handles, `bound` is an ordinary sampler; both are read (`bound` too little
// to change a pixel of 8 bits, enough that the compiler keeps it).
const char* const TwoSamplersFS =
    "layout(bindless_sampler) uniform sampler2D handled;\n"
    "uniform sampler2D bound;\n"
    "out vec4 colour;\n"
    "void main() { colour = texture(handled, vec2(0.5)) + 0.001 * texture(bound, vec2(0.5)); }\n";

// Fixture for the tests that call the driver directly: each needs a display, the preloaded library
// and an open window.
class StandIn : public vtest::GLTest {
protected:
    void SetUp() override
    {
        NEED_DISPLAY();
        if (!standInLoaded())
            GTEST_SKIP() << NeedsStandIn;
        openWindow();
        // Drops errors left by opening the window, since every test compares glGetError with one
        // exact value and a leftover error would be reported instead.
        clearErrors();
    }
};

} // namespace

TEST_F(StandIn, TheDriverListsTheExtensionAndTheProgramTakesItsPath)
{
    // The prologue must both require the extension and define NATIVE_BINDLESS; find returning npos
    // for either means the program did not take the driver's path.
    EXPECT_TRUE(hasNativeBindless());
    EXPECT_NE(stagePrologue().find("#extension GL_ARB_bindless_texture : require\n"), std::string::npos);
    EXPECT_NE(stagePrologue().find("#define NATIVE_BINDLESS"), std::string::npos);
}

TEST_F(StandIn, HandlesGoOnlyToSamplersDeclaredBindlessInAProgramInUse)
{
    GLContext::Program prog(PointVS, TwoSamplersFS, true);
    GLuint64 h = glGetTextureHandleARB(vtest::solidTexture(255, 0, 0));
    ASSERT_NE(h, 0u);
    // `bound` must be an active uniform: if it were optimised out, getUniformLoc would return -1,
    // and the refusal below would be testing location -1, which the driver is expected to accept.
    ASSERT_GE(prog.getUniformLoc("bound"), 0);
    // A handle uniform is set on the program in use, so use() comes before the first
    // glUniformHandleui64ARB.
    prog.use();
    glUniformHandleui64ARB(prog.getUniformLoc("handled"), h);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    glUniformHandleui64ARB(-1, h);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "location -1 is ignored";
    glUniformHandleui64ARB(prog.getUniformLoc("bound"), h);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "a sampler not declared bindless";
    glUseProgram(0);
    // The same location that was accepted above is now refused, so the error can come only from
    // there being no program in use.
    glUniformHandleui64ARB(prog.getUniformLoc("handled"), h);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "no program in use";
}

// Residency is a two-state switch: each call must move the handle to the other state, and a
// repeated call in either direction is refused.
TEST_F(StandIn, ResidencyChangesOnlyFromOneStateToTheOther)
{
    GLuint64 h = glGetTextureHandleARB(vtest::solidTexture(0, 255, 0));
    // A handle starts out non-resident.
    EXPECT_FALSE(glIsTextureHandleResidentARB(h));
    glMakeTextureHandleNonResidentARB(h);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "non-resident while not resident";
    glMakeTextureHandleResidentARB(h);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_TRUE(glIsTextureHandleResidentARB(h));
    glMakeTextureHandleResidentARB(h);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "resident twice";
    glMakeTextureHandleNonResidentARB(h);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Flipping one bit gives a value that differs from h; the test expects the driver never to
    // have issued it.
    const GLuint64 unknown = h ^ 0x4000;
    glMakeTextureHandleResidentARB(unknown);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "no such handle";
}

TEST_F(StandIn, HandlesAreTakenOfCompleteTexturesOnly)
{
    // Texture name 0 is refused with GL_INVALID_VALUE and a zero handle, not with
    // GL_INVALID_OPERATION.
    EXPECT_EQ(glGetTextureHandleARB(0), 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_VALUE);

    // A mipmapping filter with level 0 only: incomplete.
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    std::vector<U8> px(4 * 4 * 4, 200);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // With only level 0 and a mipmapping minification filter, the 4 x 4 texture is incomplete
    // because levels 1 (2 x 2) and 2 (1 x 1) are missing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(glGetTextureHandleARB(t), 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "incomplete";
    // Builds levels 1 and 2 on the texture that is still bound; since it has no handle yet, it may
    // still be changed.
    glGenerateMipmap(GL_TEXTURE_2D);
    GLuint64 h = glGetTextureHandleARB(t);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "complete with its chain";
    // Asking again returns the same handle rather than a second one.
    EXPECT_EQ(glGetTextureHandleARB(t), h) << "one handle a texture";

    GLuint grey = vtest::solidTexture(1, 2, 3);
    const GLfloat border[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glBindTexture(GL_TEXTURE_2D, grey);
    // A border of (0.5, 0.5, 0.5, 1) is not among the border colours handles permit, so taking a
    // handle must fail even though the texture is complete.
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetTextureHandleARB(grey), 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "a border colour handles do not allow";
}

TEST_F(StandIn, ATextureWithAHandleTakesNoFurtherChanges)
{
    // Pairs a call name, used for the trace, with a function that makes that call on a given
    // texture; each function binds the texture itself when the call needs a binding.
    struct Case {
        const char* call;
        void (*run)(GLuint texture);
    };
    // Static storage lets the capture-free lambdas below, which become plain function pointers,
    // read px.
    static const U8 px[4] = {1, 2, 3, 4};
    const Case cases[] = {
        {"glTexImage2D", [](GLuint t) {
             glBindTexture(GL_TEXTURE_2D, t);
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
         }},
        {"glTexParameteri", [](GLuint t) {
             glBindTexture(GL_TEXTURE_2D, t);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
         }},
        {"glTexParameterfv", [](GLuint t) {
             const GLfloat c[4] = {1, 1, 1, 1};
             glBindTexture(GL_TEXTURE_2D, t);
             glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
         }},
        {"glGenerateMipmap", [](GLuint t) {
             glBindTexture(GL_TEXTURE_2D, t);
             glGenerateMipmap(GL_TEXTURE_2D);
         }},
        {"glTextureParameteri", [](GLuint t) { glTextureParameteri(t, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case gets two fresh textures made the same way, so the handle on `taken` is the
        // only difference between the two runs.
        GLuint free = vtest::solidTexture(9, 9, 9), taken = vtest::solidTexture(9, 9, 9);
        // The handle is not kept: taking it is enough to freeze the texture.
        glGetTextureHandleARB(taken);
        // Runs first on the texture without a handle, so a GL_INVALID_OPERATION on `taken` can
        // come only from its handle.
        c.run(free);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a texture without a handle";
        c.run(taken);
        EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION);
        // The glTexParameteri case would set GL_LINEAR and the direct-state case GL_CLAMP_TO_EDGE;
        // if either value differs from what the test expects, a refused call still took effect.
        GLint minFilter = 0, wrap = 0;
        glGetTextureParameteriv(taken, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTextureParameteriv(taken, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(minFilter, GL_NEAREST) << "the refused call changed nothing";
        EXPECT_EQ(wrap, GL_REPEAT);
        // Unbinds so the next case starts with no texture bound.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

TEST_F(StandIn, HandlesSampleTheirTexturesAndOnlyWhileResident)
{
    // The one-pixel target that the point lands on.
    vtest::ColourTarget target(1, 1);
    GLContext::Program prog(PointVS, TwoSamplersFS, true);
    GLuint64 h = glGetTextureHandleARB(vtest::solidTexture(0, 0, 255));
    // Lets the gl_PointSize written by PointVS set the point's size.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    prog.use();
    // Setting a handle that is not resident is allowed; only a draw that samples through it is
    // refused.
    glUniformHandleui64ARB(prog.getUniformLoc("handled"), h);
    glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION) << "a draw through a handle that is not resident";

    glMakeTextureHandleResidentARB(h);
    glClearColor(0, 0, 0, 0);
    // Clears to transparent black so the pixel read afterwards comes only from this draw.
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(target.pixel(0, 0), 0xFFFF0000u) << "blue, from the handle's texture";
    // Undoes residency, the point-size state and the program so that none of them carries into
    // later tests.
    glMakeTextureHandleNonResidentARB(h);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram(0);
}

// Each fragment source breaks one rule of the extension and must fail to compile, which the
// Program constructor reports by throwing.
TEST_F(StandIn, TheExtensionCompilesOnlyAsItsRulesAllow)
{
    struct Case {
        const char* what;
        const char* fragment;
    };
    const Case cases[] = {
        // The directive after other lines, as a file concatenated after another would have it.
        {"the directive after code",
         "out vec4 colour;\n#extension GL_ARB_bindless_texture : require\n"
         "layout(bindless_sampler) uniform sampler2D s;\nvoid main() { colour = texture(s, vec2(0.5)); }\n"},
        {"the qualifier with the extension disabled",
         "#extension GL_ARB_bindless_texture : disable\n"
         "layout(bindless_sampler) uniform sampler2D s;\nout vec4 colour;\n"
         "void main() { colour = texture(s, vec2(0.5)); }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(GLContext::Program(PointVS, c.fragment, true), GLContext::Program::ShaderCompilationException);
    }
    // The compiler's macro is defined, and a shader may test it.
    GLContext::Program macro(PointVS,
                             "#ifndef GL_ARB_bindless_texture\n#error the extension's macro is missing\n#endif\n"
                             "out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n",
                             true);
    // The #error line would stop the compile if the macro were missing, so getting this far shows
    // the macro is defined.
    EXPECT_NE(macro.getHandle(), 0u);
    // Leaves the error state empty after the refused compiles above.
    clearErrors();
}

TEST_F(StandIn, WhatADispatchWroteIsReadOnlyBehindTheBarrierOfThatUse)
{
    // One uint a record, written 0 by the dispatch: a valid index and a valid position.
    std::unique_ptr<GLContext::Program> writer(GLContext::Program::createCompute(
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
        "void main() { v[gl_GlobalInvocationID.x] = 0u; }\n",
        true));
    // Adds v[0..3] into `total` at binding 1, reading binding 0, which holds what the writer
    // stored.
    std::unique_ptr<GLContext::Program> reader(GLContext::Program::createCompute(
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) readonly buffer In { uint v[]; };\n"
        "layout(std430, binding = 1) buffer Sum { uint total; };\n"
        "void main() { atomicAdd(total, v[gl_GlobalInvocationID.x]); }\n",
        true));
    // Takes one float per vertex as the point's x position; the vertex-attribute and index cases
    // draw with it.
    GLContext::Program draw("layout(location = 0) in float x;\n"
                            "void main() { gl_Position = vec4(x, 0.0, 0.0, 1.0); }\n",
                            "out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n", true);
    GLuint buffers[2], vao = 0;
    glGenBuffers(2, buffers);
    for (GLuint b : buffers) {
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, b);
        // 16 bytes hold four uints, one for each invocation of a dispatch of 4 groups of 1.
        glBufferData(GL_SHADER_STORAGE_BUFFER, 16, nullptr, GL_DYNAMIC_COPY);
    }
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glEnableVertexAttribArray(0);
    // Attribute 0 reads buffers[0] as one float every 4 bytes, so the four zero words the dispatch
    // writes become four points at x = 0.0, since all zero bits make the float 0.0.
    glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 4, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    vtest::ColourTarget target(1, 1);

    // Names the use, the barrier bit that must come before it, and a function that reads
    // buffers[0] through that use.
    struct Case {
        const char* use;
        GLbitfield bit;
        void (*read)(GLContext::Program* draw, GLContext::Program* reader, GLuint buffer, GLuint vao);
    };
    const Case cases[] = {
        {"vertex attributes", GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT,
         [](GLContext::Program* d, GLContext::Program*, GLuint, GLuint vao) {
             d->use();
             glBindVertexArray(vao);
             glDrawArrays(GL_POINTS, 0, 4);
             glBindVertexArray(0);
         }},
        {"index data", GL_ELEMENT_ARRAY_BARRIER_BIT,
         [](GLContext::Program* d, GLContext::Program*, GLuint buffer, GLuint vao) {
             d->use();
             glBindVertexArray(vao);
             glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
             // The same zero words, read as GL_UNSIGNED_INT indices, fetch vertex 0 four times,
             // which stays within the four vertices.
             glDrawElements(GL_POINTS, 4, GL_UNSIGNED_INT, nullptr);
             glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
             glBindVertexArray(0);
         }},
        {"a read back", GL_BUFFER_UPDATE_BARRIER_BIT,
         [](GLContext::Program*, GLContext::Program*, GLuint buffer, GLuint) {
             U32 out[4];
             glBindBuffer(GL_COPY_READ_BUFFER, buffer);
             // Reads back all 16 bytes the dispatch wrote.
             glGetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof(out), out);
             glBindBuffer(GL_COPY_READ_BUFFER, 0);
         }},
        {"the storage reads of the next dispatch", GL_SHADER_STORAGE_BARRIER_BIT,
         [](GLContext::Program*, GLContext::Program* r, GLuint, GLuint) {
             r->use();
             // Four invocations read v[0..3] from binding 0, which the loop has bound to
             // buffers[0].
             glDispatchCompute(4, 1, 1);
         }},
    };
    for (const Case& c : cases) {
        // Each use is read first without its bit and then with it, after a fresh write each time.
        for (bool withBit : {false, true}) {
            SCOPED_TRACE(std::string(c.use) + (withBit ? ", with its barrier bit" : ", without its barrier bit"));
            writer->use();
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
            // Binding 1 holds `total` for the reader's dispatch; it is bound again each round
            // alongside binding 0.
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
            // Four invocations write v[0] to v[3].
            glDispatchCompute(4, 1, 1);
            // Every other bit, so only the one for this use is missing.
            glMemoryBarrier(withBit ? GL_ALL_BARRIER_BITS : (GL_ALL_BARRIER_BITS & ~c.bit));
            c.read(&draw, reader.get(), buffers[0], vao);
            // Without its bit, the read must be refused as a read of unfenced compute writes.
            EXPECT_EQ(glGetError(), withBit ? (GLenum)GL_NO_ERROR : (GLenum)GL_INVALID_OPERATION);
            // A full barrier after the check ensures nothing from this round is left unfenced when
            // the next one writes.
            glMemoryBarrier(GL_ALL_BARRIER_BITS);
        }
    }
    // Unbinds and deletes everything the test created, in the reverse order of use.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    glUseProgram(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
}

// The under-water scene (the submarine's colours baked through handles at its set-up) and
// the tunnel (its city's handles made resident around each draw), drawn by the application:
// with the driver's path they must play without an error, and look as they do emulated.
TEST(StandInPlay, UnderWaterAndTunnelLookTheSameWithTheDriversHandlesAsEmulated)
{
    // There is no fixture here, so this test checks for the library itself; its drawing happens in
    // child processes on their own displays.
    if (!standInLoaded())
        GTEST_SKIP() << NeedsStandIn;
    // A fifth into each scene: the middle of the tunnel is a white flash.
    double times[vtest::SceneCount];
    // Fills times with a point 0.2 of the way into each scene.
    ASSERT_TRUE(vtest::sceneTimes(vtest::sourceDir(), times, 0.2));
    vtest::TempDir dir("native_bindless");
    ASSERT_FALSE(dir.path.empty());
    // Two separate 320 x 180 displays, one for each run.
    vtest::XServer screenA(320, 180), screenB(320, 180);
    ASSERT_TRUE(screenA.ok() && screenB.ok());
    const std::string native = dir.file("native"), emulated = dir.file("emulated");
    // The directories the stills program writes its pictures into.
    ASSERT_EQ(vtest::runShell("mkdir -p " + native + " " + emulated), 0);
    char water[32], tunnel[32];
    // Two decimals of seconds, for example water=12.34, fits easily in 32 bytes.
    std::snprintf(water, sizeof(water), "water=%.2f", times[1]);
    std::snprintf(tunnel, sizeof(tunnel), "tunnel=%.2f", times[3]);
    // Each child inherits the preload from this process.
    vtest::Process a({VELMORA_STILLS_BINARY, native, "--warm-up=8", water, tunnel}, vtest::sourceDir(),
                     {"DISPLAY=" + screenA.name(), "VELMORA_TEST=1"});
    // Identical to the first run apart from the output directory, the display and
    // VELMORA_EMULATE_BINDLESS=1.
    vtest::Process b({VELMORA_STILLS_BINARY, emulated, "--warm-up=8", water, tunnel}, vtest::sourceDir(),
                     {"DISPLAY=" + screenB.name(), "VELMORA_TEST=1", "VELMORA_EMULATE_BINDLESS=1"});
    // Each run is allowed 240 seconds.
    a.wait(240.0);
    b.wait(240.0);
    ASSERT_EQ(a.exitCode, 0) << a.output();
    ASSERT_EQ(b.exitCode, 0) << b.output();
    // Any output mentioning the preloaded library fails the test, even when the exit code is 0.
    EXPECT_EQ(a.output().find("bindless stand-in"), std::string::npos) << a.output();
    EXPECT_EQ(b.output().find("bindless stand-in"), std::string::npos) << b.output();
    for (const char* scene : {"water", "tunnel"}) {
        SCOPED_TRACE(scene);
        vtest::Picture n, e;
        ASSERT_TRUE(vtest::readPicture(native + "/" + scene + ".png", n));
        ASSERT_TRUE(vtest::readPicture(emulated + "/" + scene + ".png", e));
        ASSERT_EQ(n.w, e.w);
        ASSERT_EQ(n.h, e.h);
        double ln = vtest::meanLuminance(n), le = vtest::meanLuminance(e);
        // The emulated frame must be brighter than 0.02 mean luminance to be a useful reference.
        ASSERT_GT(le, 0.02) << "a frame that is nearly black says nothing about its textures";
        // The particles start at clock-seeded places: the pictures agree in blocks of 8 x 8
        // pixels, not pixel by pixel.
        const double blocks = vtest::meanAbsDifference(vtest::boxReduce(n, 8), vtest::boxReduce(e, 8));
        // Luminance must agree within 5%: 0.40 with the driver's handles against 0.41 emulated
        // gives a ratio of 0.976, which passes.
        EXPECT_NEAR(ln / le, 1.0, 0.05);
        EXPECT_LT(blocks, 0.03);
        // The measures are printed on passing runs too, so drift can be seen before it fails.
        std::printf("%s: mean luminance %.4f with the driver's handles, %.4f emulated, mean difference of 8 x 8 "
                    "blocks %.4f\n",
                    scene, ln, le, blocks);
    }
}
