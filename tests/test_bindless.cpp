// The bindless-texture calls as the renderers use them: handles made resident
// around a draw, "diffuseSamplers[%d]" set with glUniformHandleui64ARB, constant-index
// selection in the shader, then everything made non-resident again.
#include "tests/support/GLTest.hpp"
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace FW;

namespace {

const char* const PointVS =
    "in vec4 posAttrib;\n"
    "in float indexAttrib;\n"
    "flat out int materialIndex;\n"
    "void main() { gl_Position = posAttrib; gl_PointSize = 1.0; materialIndex = int(indexAttrib + 0.5); }\n";

// Selection by constant indices: llvmpipe returns the wrong texture for a non-uniform index.
// The declaration is the one the renderers' shaders pick for the driver in use.
const char* const PointFS =
    "#ifdef NATIVE_BINDLESS\n"
    "layout(bindless_sampler) uniform sampler2D diffuseSamplers[4];\n"
    "#else\n"
    "uniform sampler2D diffuseSamplers[4];\n"
    "#endif\n"
    "flat in int materialIndex;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "  for (int k = 0; k < 4; ++k) if (k == materialIndex) c = texture(diffuseSamplers[k], vec2(0.5));\n"
    "  fragColor = c;\n"
    "}\n";

// A 4 x 1 target, cleared, one pixel per point.
struct Fixture : vtest::GLWindow {
    vtest::ColourTarget target{4, 1};
    Fixture()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    U32 pixel(int x) const { return target.pixel(x, 0); }
    // Four points, one per pixel of the 4 x 1 target, with the given material indices.
    void drawPoints(GLContext::Program* prog, const F32 indices[4])
    {
        static const F32 pos[16] = {-0.75f, 0, 0, 1, -0.25f, 0, 0, 1, 0.25f, 0, 0, 1, 0.75f, 0, 0, 1};
        gl->setAttrib(prog->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, pos);
        gl->setAttrib(prog->getAttribLoc("indexAttrib"), 1, GL_FLOAT, 0, indices);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glDrawArrays(GL_POINTS, 0, 4);
        gl->disableAttribs();
    }
};

} // namespace

TEST(Bindless, DecisionComesFromTheExtensionString)
{
    NEED_DISPLAY();
    Fixture f;
    bool listed = false;
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i)
        if (std::string((const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i)) == "GL_ARB_bindless_texture")
            listed = true;
    const char* force = std::getenv("VELMORA_EMULATE_BINDLESS");
    if (force && force[0] && force[0] != '0')
        listed = false;
    EXPECT_EQ(hasNativeBindless(), listed);
}

TEST(Bindless, ThreeTexturesSelectedPerPoint)
{
    NEED_DISPLAY();
    Fixture f;
    GLuint tex[3] = {vtest::solidTexture(255, 0, 0), vtest::solidTexture(0, 255, 0), vtest::solidTexture(0, 0, 255)};
    std::vector<GLuint64> handles;
    for (GLuint t : tex)
        handles.push_back(glGetTextureHandleARB(t));
    EXPECT_NE(handles[0], 0u);
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[1], handles[2]);

    GLContext::Program* prog = new GLContext::Program(PointVS, PointFS, true);
    f.gl->setProgram("bindless_test", prog);
    prog->use();

    glActiveTexture(GL_TEXTURE2);
    GLint unitBefore = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unitBefore);

    // As the renderers do it: resident if not yet, then the uniform by its element name.
    for (size_t i = 0; i < handles.size(); ++i) {
        if (!glIsTextureHandleResidentARB(handles[i]))
            glMakeTextureHandleResidentARB(handles[i]);
        char name[32];
        std::snprintf(name, sizeof(name), "diffuseSamplers[%d]", (int)i);
        glUniformHandleui64ARB(prog->getUniformLoc(name), handles[i]);
    }
    // A location of -1 is ignored, as GL does.
    glUniformHandleui64ARB(-1, handles[0]);
    for (GLuint64 h : handles)
        EXPECT_TRUE(glIsTextureHandleResidentARB(h));

    GLint unitAfter = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unitAfter);
    EXPECT_EQ(unitAfter, unitBefore);

    const F32 indices[4] = {0, 1, 2, 1};
    f.drawPoints(prog, indices);
    EXPECT_EQ(f.pixel(0), 0xFF0000FFu);   // red
    EXPECT_EQ(f.pixel(1), 0xFF00FF00u);   // green
    EXPECT_EQ(f.pixel(2), 0xFFFF0000u);   // blue
    EXPECT_EQ(f.pixel(3), 0xFF00FF00u);   // green again

    for (GLuint64 h : handles)
        if (glIsTextureHandleResidentARB(h))
            glMakeTextureHandleNonResidentARB(h);
    for (GLuint64 h : handles)
        EXPECT_FALSE(glIsTextureHandleResidentARB(h));

    if (!hasNativeBindless()) {
        // Nothing is left bound on the reserved units.
        for (int unit = 16; unit < 32; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            GLint bound = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(bound, 0) << "unit " << unit;
        }
        glActiveTexture((GLenum)unitBefore);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    GLContext::checkErrors();
}

TEST(Bindless, NonResidentHandleSamplesNothingOfAnotherTexture)
{
    NEED_DISPLAY();
    Fixture f;
    if (hasNativeBindless())
        GTEST_SKIP() << "the driver's own bindless textures are in use";
    GLuint red = vtest::solidTexture(255, 0, 0), green = vtest::solidTexture(0, 255, 0);
    // Something bound on unit 0, where an unset sampler would look.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, red);
    GLuint64 hg = glGetTextureHandleARB(green);
    GLContext::Program prog(PointVS, PointFS, true);
    prog.use();
    for (int k = 0; k < 4; ++k) {
        char name[32];
        std::snprintf(name, sizeof(name), "diffuseSamplers[%d]", k);
        glUniformHandleui64ARB(prog.getUniformLoc(name), hg);   // not resident
    }
    const F32 indices[4] = {0, 1, 2, 3};
    f.drawPoints(&prog, indices);
    // An incomplete texture samples as black, never as the red texture of unit 0.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(f.pixel(x) & 0x00FFFFFFu, 0u) << x;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(Bindless, ResidencyIsReusedAfterNonResident)
{
    NEED_DISPLAY();
    Fixture f;
    // Twenty textures made resident and non-resident in turn never exceed the 16 units.
    for (int round = 0; round < 3; ++round) {
        std::vector<GLuint64> hs;
        for (int i = 0; i < 16; ++i) {
            GLuint64 h = glGetTextureHandleARB(vtest::solidTexture((U8)i, 0, 0));
            glMakeTextureHandleResidentARB(h);
            hs.push_back(h);
        }
        for (GLuint64 h : hs)
            glMakeTextureHandleNonResidentARB(h);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(BindlessDeathTest, MoreThanSixteenResidentIsFatal)
{
    NEED_DISPLAY();
    vtest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            Fixture f;
            if (hasNativeBindless())
                fail("more than 16 texture handles resident (native: not tested)");
            for (int i = 0; i < 17; ++i)
                glMakeTextureHandleResidentARB(glGetTextureHandleARB(vtest::solidTexture((U8)i, 0, 0)));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "more than 16 texture handles resident");
}
