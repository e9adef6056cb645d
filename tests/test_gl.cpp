// The GL context and program wrapper: the registry, the #version prologue, compile and
// link failures (thrown and fatal), client-side arrays, the error check and labels.
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <lodepng.h>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>
#include <string>

using namespace FW;

namespace {

// Carries no #version line; the wrapper supplies it. posAttrib is its only attribute, so lookups
// of any other attribute name against programs built from it give -1.
const char* const PassVS =
    "in vec4 posAttrib;\n"
    "void main() { gl_Position = posAttrib; }\n";
// Writes opaque red, which ColourTarget::pixel reads back as 0xFF0000FF in the draw test.
const char* const RedFS =
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
// Fails at the fragment stage's compile, so the expected messages name GL_FRAGMENT_SHADER.
const char* const BrokenFS =
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0) }\n";   // missing semicolon
// Uses an undeclared identifier, so the failure is reported for GL_VERTEX_SHADER, not the fragment
// stage.
const char* const BrokenVS =
    "void main() { gl_Position = undefinedThing; }\n";
// Compiles because the declaration is enough; the missing body only shows at link time, which is
// why the tests expect "glLinkProgram() failed!" for it.
const char* const UnresolvedFS =
    "out vec4 fragColor;\n"
    "vec4 neverDefined();\n"
    "void main() { fragColor = neverDefined(); }\n";

} // namespace

TEST(GL, ReplacingARegisteredProgramDeletesTheOldOne)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    // Allocated with new because setProgram takes ownership: the registry deletes it when it is
    // replaced, as checked below.
    GLContext::Program* a = new GLContext::Program(PassVS, RedFS);
    GLuint ha = a->getHandle();
    w.gl->setProgram("prog", a);
    EXPECT_EQ(w.gl->getProgram("prog"), a);
    EXPECT_TRUE(glIsProgram(ha));

    // The same program again: nothing is deleted.
    w.gl->setProgram("prog", a);
    // Registering the same pointer under the same name must not delete it, or the registry would
    // hold a program whose GL handle is gone.
    EXPECT_TRUE(glIsProgram(ha));
    EXPECT_EQ(w.gl->getNumPrograms(), 1);

    GLContext::Program* b = new GLContext::Program(PassVS, RedFS);
    w.gl->setProgram("prog", b);
    EXPECT_EQ(w.gl->getProgram("prog"), b);
    // Replacing with a different pointer deletes the old program's GL object.
    EXPECT_FALSE(glIsProgram(ha));
    EXPECT_TRUE(glIsProgram(b->getHandle()));
    EXPECT_EQ(w.gl->getNumPrograms(), 1);
    // An unknown name answers nullptr and adds no entry, so the count stays at one.
    EXPECT_EQ(w.gl->getProgram("other"), nullptr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GL, RegistryDeletesItsProgramsWhenDestroyed)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    GLuint h1, h2;
    {
        // A second GLContext used only as a registry; w's context stays current, so glIsProgram
        // can still be asked after this one is destroyed.
        GLContext registry;
        GLContext::Program* p1 = new GLContext::Program(PassVS, RedFS);
        GLContext::Program* p2 = new GLContext::Program(PassVS, RedFS);
        h1 = p1->getHandle();
        h2 = p2->getHandle();
        registry.setProgram("one", p1);
        registry.setProgram("two", p2);
        EXPECT_TRUE(glIsProgram(h1));
    }
    EXPECT_FALSE(glIsProgram(h1));
    EXPECT_FALSE(glIsProgram(h2));
}

TEST(GL, EveryStageGetsTheVersionPrologue)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    // No #version in the sources; 450 compatibility comes from the wrapper, in every stage,
    // so compatibility built-ins (gl_Vertex, gl_ModelViewProjectionMatrix) work.
    const char* vs =
        "#if __VERSION__ != 450\n#error wrong version\n#endif\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
    const char* fs =
        "#if __VERSION__ != 450\n#error wrong version\n#endif\n"
        "void main() { gl_FragColor = vec4(1.0); }\n";
    // The trailing true is the throwing mode: the failure tests show that with it a bad shader
    // throws ShaderCompilationException, while the two-argument form ends the process.
    GLContext::Program p(vs, fs, true);
    EXPECT_NE(p.getHandle(), 0u);

    // Outer and inner levels of 1.0 make each triangle patch come out as a single triangle.
    const char* tcs =
        "#if __VERSION__ != 450\n#error wrong version\n#endif\n"
        "layout(vertices = 3) out;\n"
        "void main() { gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "  gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0; gl_TessLevelInner[0] = 1.0; }\n";
    const char* tes =
        "layout(triangles) in;\n"
        "void main() { gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position +\n"
        "  gl_TessCoord.z * gl_in[2].gl_Position; }\n";
    // The four-source form takes vertex, tessellation control, tessellation evaluation and
    // fragment sources in that order.
    GLContext::Program tess("in vec4 posAttrib; void main() { gl_Position = posAttrib; }\n", tcs, tes, RedFS, true);
    EXPECT_NE(tess.getHandle(), 0u);

    // The geometry parameters reach the stage (points in, triangle strip out, 36 vertices).
    const char* gs =
        "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[0].gl_Position + vec4(i, 0, 0, 0); EmitVertex(); }\n"
        "  EndPrimitive(); }\n";
    // The geometry source has no layout qualifiers, so the input type and vertex count read back
    // below can only come from the GL_POINTS, GL_TRIANGLE_STRIP and 36 arguments.
    GLContext::Program geom(PassVS, GL_POINTS, GL_TRIANGLE_STRIP, 36, gs, RedFS, true);
    EXPECT_NE(geom.getHandle(), 0u);
    GLint maxOut = 0;
    glGetProgramiv(geom.getHandle(), GL_GEOMETRY_VERTICES_OUT, &maxOut);
    EXPECT_EQ(maxOut, 36);
    GLint inType = 0;
    glGetProgramiv(geom.getHandle(), GL_GEOMETRY_INPUT_TYPE, &inType);
    EXPECT_EQ(inType, GL_POINTS);

    // Geometry after tessellation takes GL_TRIANGLES as input, matching the evaluator's
    // layout(triangles).
    GLContext::Program tessGeom("in vec4 posAttrib; void main() { gl_Position = posAttrib; }\n", tcs, tes, GL_TRIANGLES,
                                GL_TRIANGLE_STRIP, 3,
                                "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }\n",
                                RedFS, true);
    EXPECT_NE(tessGeom.getHandle(), 0u);

    // createCompute returns a heap object that the caller deletes.
    GLContext::Program* cs = GLContext::Program::createCompute(
        "#if __VERSION__ != 450\n#error wrong version\n#endif\n"
        "layout(local_size_x = 128) in;\n"
        "layout(std430, binding = 0) buffer B { float v[]; };\n"
        "void main() { v[gl_GlobalInvocationID.x] = 1.0; }\n",
        true);
    ASSERT_NE(cs, nullptr);
    EXPECT_NE(cs->getHandle(), 0u);
    delete cs;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GL, CompileFailureThrowsWithStageNameAndLog)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    try {
        GLContext::Program p(PassVS, BrokenFS, true);
        FAIL() << "no exception";
    } catch (const GLContext::Program::ShaderCompilationException& e) {
        const std::string& m = e.msg.str();
        // rfind with position 0 is a starts-with test: the message opens with the stage name and a
        // blank line, then the driver's log.
        EXPECT_EQ(m.rfind("glCompileShader(GL_FRAGMENT_SHADER) failed!\n\n", 0), 0u) << m;
        // Longer than the header alone, so the driver's log was appended.
        EXPECT_GT(m.size(), std::string("glCompileShader(GL_FRAGMENT_SHADER) failed!\n\n").size());
    }
    try {
        GLContext::Program p(BrokenVS, RedFS, true);
        FAIL() << "no exception";
    } catch (const GLContext::Program::ShaderCompilationException& e) {
        EXPECT_EQ(e.msg.str().rfind("glCompileShader(GL_VERTEX_SHADER) failed!\n\n", 0), 0u) << e.msg.str();
    }
    try {
        // Deleting before FAIL keeps a wrongly successful build from leaking.
        GLContext::Program* p = GLContext::Program::createCompute("void main() { broken }\n", true);
        delete p;
        FAIL() << "no exception";
    } catch (const GLContext::Program::ShaderCompilationException& e) {
        EXPECT_EQ(e.msg.str().rfind("glCompileShader(GL_COMPUTE_SHADER) failed!", 0), 0u) << e.msg.str();
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GL, LinkFailureThrowsWithTheLinkMessage)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    try {
        // Both stages compile, so the exception here comes from the link step.
        GLContext::Program p(PassVS, UnresolvedFS, true);
        FAIL() << "no exception";
    } catch (const GLContext::Program::ShaderCompilationException& e) {
        EXPECT_EQ(e.msg.str().rfind("glLinkProgram() failed!", 0), 0u) << e.msg.str();
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The loaders' path: catch the exception, print, then the fatal path.
TEST(GLDeathTest, ShaderThatDoesNotCompileEndsWithExitCodeOne)
{
    NEED_DISPLAY();
    // The threadsafe style re-runs the test binary for the child, so the window and GL context are
    // made fresh inside it.
    vtest::useThreadsafeDeathTests();
    // The block ends with std::exit(0), so a failure that is not fatal exits with 0 and misses
    // ExitedWithCode(1).
    EXPECT_EXIT(
        {
            vtest::GLWindow w;
            try {
                GLContext::Program* p = new GLContext::Program(PassVS, BrokenFS, true);
                w.gl->setProgram("broken", p);
            } catch (const GLContext::Program::ShaderCompilationException& e) {
                FW::printf("Could not compile shader %s:\n%s\n", "broken", e.msg.getPtr());
                // The expected exit code of 1 and this message in the output are what the matcher
                // checks.
                fail("Fatal, need a shader to draw!");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Fatal, need a shader to draw!");
}

// Without the exception: the wrapper's own fatal path carries the message and the log.
TEST(GLDeathTest, ShaderFailureWithoutExceptionIsFatal)
{
    NEED_DISPLAY();
    vtest::useThreadsafeDeathTests();
    // Without the throw flag the failure itself ends the process; the matcher is a regex, hence
    // the escaped parentheses.
    EXPECT_EXIT(
        {
            vtest::GLWindow w;
            GLContext::Program p(PassVS, BrokenFS);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "glCompileShader\\(GL_FRAGMENT_SHADER\\) failed!");
    EXPECT_EXIT(
        {
            vtest::GLWindow w;
            GLContext::Program p(PassVS, UnresolvedFS);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "glLinkProgram\\(\\) failed!");
}

TEST(GLDeathTest, PendingGLErrorIsFatalWithItsName)
{
    NEED_DISPLAY();
    vtest::useThreadsafeDeathTests();
    // 0xFFFF is no capability glEnable accepts, so GL records GL_INVALID_ENUM, which checkErrors
    // reports by hex code and name.
    EXPECT_EXIT(
        {
            vtest::GLWindow w;
            glEnable(0xFFFF);
            GLContext::checkErrors();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Caught GL error 0x0500 \\(GL_INVALID_ENUM\\)!");
    // A name never made by glGenVertexArrays records GL_INVALID_OPERATION.
    EXPECT_EXIT(
        {
            vtest::GLWindow w;
            glBindVertexArray(12345);   // not a vertex array name
            GLContext::checkErrors();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Caught GL error 0x0502 \\(GL_INVALID_OPERATION\\)!");
}

TEST(GL, NoErrorMeansCheckErrorsReturns)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    // With no pending error checkErrors returns, so the test reaches SUCCEED.
    GLContext::checkErrors();
    SUCCEED();
}

TEST(GL, AbsentNamesGiveMinusOneAndAreSkipped)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    GLContext::Program p(PassVS, RedFS, true);
    // Absent names give -1, matching GL's own convention for glGetUniformLocation.
    EXPECT_EQ(p.getUniformLoc("noSuchUniform"), -1);
    EXPECT_EQ(p.getAttribLoc("noSuchAttrib"), -1);
    EXPECT_GE(p.getAttribLoc("posAttrib"), 0);
    static const F32 data[4] = {0, 0, 0, 1};
    // A location of -1 is ignored without a GL error, so callers can pass lookups of optional
    // attributes unchecked.
    w.gl->setAttrib(-1, 4, GL_FLOAT, 0, data);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GL, ClientArrayStripDrawsAfterAVertexArrayWasBound)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    // pixel(x, y) packs the bytes with red lowest: opaque red reads 0xFF0000FF, opaque green
    // 0xFF00FF00.
    vtest::ColourTarget t(8, 8);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // Leave a vertex array and an array buffer bound, as the scenes' own passes do.
    GLuint vao = 0, vbo = 0;
    // With a buffer bound to GL_ARRAY_BUFFER, a client pointer would be read as an offset into
    // vbo; the strip only comes out red if setAttrib copes with this binding.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);

    GLContext::Program p(PassVS, RedFS, true);
    p.use();
    // Four corners of clip space as a strip cover the whole 8x8 target, so the centre and the
    // corner pixel (0, 7) must both be red.
    static const F32 strip[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    static const F32 tex[] = {0, 0, 1, 0, 0, 1, 1, 1};
    w.gl->setAttrib(p.getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, strip);
    w.gl->setAttrib(p.getAttribLoc("texAttrib"), 2, GL_FLOAT, 0, tex);   // absent: skipped
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // disableAttribs must leave the attribute off; the check reads it with vertex array 0 bound.
    w.gl->disableAttribs();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(t.pixel(4, 4), 0xFF0000FFu);
    EXPECT_EQ(t.pixel(0, 7), 0xFF0000FFu);

    GLint enabled = 1;
    glBindVertexArray(0);
    glGetVertexAttribiv((GLuint)p.getAttribLoc("posAttrib"), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GL, CompatibilityFeaturesRaiseNoError)
{
    NEED_DISPLAY();
    vtest::GLWindow w;
    vtest::ColourTarget t(8, 8);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // GL_GENERATE_MIPMAP and GL_CLAMP exist only in the compatibility profile, so a core context
    // would raise errors here.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Program 0 selects the fixed-function path that glBegin and glColor3f draw with.
    glUseProgram(0);
    glEnable(GL_POINT_SPRITE);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glPointSize(4.0f);
    glLineWidth(2.0f);
    // A green quad over all of clip space fills the target, read back as 0xFF00FF00.
    glBegin(GL_QUADS);
    glColor3f(0, 1, 0);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_POINT_SMOOTH);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(t.pixel(4, 4), 0xFF00FF00u);
}

// A label drawn during a paint goes through the UI frame; the frame, rendered before the
// swap, leaves neither an error nor a changed binding behind.
TEST(GL, LabelsAndTheUIFrameKeepTheGLState)
{
    NEED_DISPLAY();
    // A real Window, whose paints go through the UI frame, instead of the GLWindow helper.
    Window window;
    window.setSize(Vec2i(160, 90));
    window.setVisible(true);
    GLContext* gl = window.getGL();
    GLContext::Program p(PassVS, RedFS, true);
    GLuint vao = 0, vbo = 0, tex = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenTextures(1, &tex);

    // Each paint dirties the program, vertex array, array buffer, texture unit 3, depth and cull
    // tests and the viewport before drawing labels; the checks after the loop expect exactly these
    // values back.
    struct Painter : Window::Listener {
        GLContext* gl;
        GLuint program, vao, vbo, tex;
        int paints = 0;
        bool sawFrame = false;
        bool handleEvent(const Window::Event& ev) override
        {
            if (ev.type != Window::EventType_Paint)
                return false;
            ++paints;
            // Records whether the UI frame is active during the paint, where drawLabel calls are
            // made.
            sawFrame = Window::isUIFrameActive();
            glUseProgram(program);
            glBindVertexArray(vao);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, tex);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glViewport(0, 0, 10, 10);
            gl->drawLabel("Particle logo", Vec4f(-0.9f, -0.8f, 0, 1), Vec2f(0.5f, 0.5f), 0xFFFFFFFFu);
            gl->drawLabel("Tess", Vec4f(0.2f, -0.8f, 0, 1), Vec2f(0.0f, 0.0f), 0x80FF00FFu);
            return false;
        }
    } painter;
    painter.gl = gl;
    painter.program = p.getHandle();
    painter.vao = vao;
    painter.vbo = vbo;
    painter.tex = tex;
    window.addListener(&painter);
    // Each repaint followed by one poll delivers one paint, so three iterations give three paints.
    for (int i = 0; i < 3; ++i) {
        window.repaint();
        Window::pollOnce();
    }
    EXPECT_EQ(painter.paints, 3);
    EXPECT_TRUE(painter.sawFrame);
    // The frame has ended by the time control returns from the poll.
    EXPECT_FALSE(Window::isUIFrameActive());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    GLint v = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    EXPECT_EQ((GLuint)v, p.getHandle());
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
    EXPECT_EQ((GLuint)v, vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &v);
    EXPECT_EQ((GLuint)v, vbo);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &v);
    EXPECT_EQ(v, GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ((GLuint)v, tex);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 10);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // The painter never enabled blending or scissoring, so both being off shows the frame's
    // rendering switched them back off.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
    // The frame's rendering leaves the default framebuffer bound for drawing.
    EXPECT_EQ(v, 0);

    // Outside a paint a label is dropped quietly.
    gl->drawLabel("outside", Vec4f(0, 0, 0, 1), Vec2f(0.5f, 0.5f), 0xFFFFFFFFu);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    window.removeAllListeners();
}

// The label is really drawn: white text with a black outline over a grey frame.
TEST(GL, LabelIsVisibleInThePresentedFrame)
{
    NEED_DISPLAY();
    // An X server of its own: windows of tests running beside this one cannot cover it.
    vtest::XServer x(320, 180);
    ASSERT_TRUE(x.ok());
    // DISPLAY points at the private server for this test's scope, so the Window opens there.
    vtest::ScopedEnv display("DISPLAY", x.name().c_str());
    Window window;
    window.setSize(Vec2i(160, 90));
    window.setVisible(true);
    GLContext* gl = window.getGL();
    struct Painter : Window::Listener {
        GLContext* gl;
        bool handleEvent(const Window::Event& ev) override
        {
            if (ev.type != Window::EventType_Paint)
                return false;
            glViewport(0, 0, 160, 90);
            glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // Wide glyphs anchored at the clip-space centre land near (80, 45) of the 160x90
            // window.
            gl->drawLabel("MMMMMMMM", Vec4f(0, 0, 0, 1), Vec2f(0.5f, 0.5f), 0xFFFFFFFFu);
            return false;
        }
    } painter;
    painter.gl = gl;
    window.addListener(&painter);
    // Several paint rounds give the window time to be mapped and a frame presented.
    for (int i = 0; i < 5; ++i) {
        window.repaint();
        Window::pollOnce();
    }
    // What the X server shows of the window (the presented frame), read with ImageMagick.
    SDL_Window* sw = (SDL_Window*)window.getHandle();
    int wx = 0, wy = 0;
    // The window's position on the root window turns window coordinates into screenshot
    // coordinates.
    SDL_GetWindowPosition(sw, &wx, &wy);
    vtest::TempDir dir("label");
    std::string file = dir.file("screen.png");
    // Without ImageMagick's import the screen cannot be read, so the test is skipped.
    if (vtest::runShell("command -v import >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick's import is needed to read the screen (scripts/install-deps installs it)";
    ASSERT_EQ(vtest::runShell("import -window root png:" + file), 0) << "the screen could not be read";
    std::vector<unsigned char> rgba;
    unsigned sw_ = 0, sh_ = 0;
    ASSERT_EQ(lodepng::decode(rgba, sw_, sh_, file), 0u);
    std::remove(file.c_str());
    int white = 0, black = 0;
    // The box spans window x 40 to 120 and y 35 to 55 around the label; the 0.5 grey background
    // matches neither threshold, so white and black pixels come only from the text and its
    // outline.
    for (int y = 35; y < 55; ++y)
        for (int x = 40; x < 120; ++x) {
            int sx = wx + x, sy = wy + y;
            // Pixels outside the screenshot are skipped, as part of the window may be off screen.
            if (sx < 0 || sy < 0 || sx >= (int)sw_ || sy >= (int)sh_)
                continue;
            const unsigned char* p = &rgba[((size_t)sy * sw_ + sx) * 4];
            if (p[0] > 240 && p[1] > 240 && p[2] > 240)
                ++white;
            if (p[0] < 15 && p[1] < 15 && p[2] < 15)
                ++black;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    window.removeAllListeners();
}
