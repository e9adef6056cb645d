// The submarine's points are drawn as sprites that the fragment stage cuts to a disc, in
// place of smooth points, which this rasteriser draws at twice the cost. The cut must keep
// exactly the pixels a smooth point of the same size and place covers.
#include "support/GLTest.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <gtest/gtest.h>

using namespace FW;

namespace {

const int Cells = 16, Cell = 16, Side = Cells * Cell;

// One point in each 16 x 16 cell, each at its own place within its pixel, so that every
// size meets pixel centres at many distances from the point's centre. The outputs the
// submarine's fragment stage reads are set to what marks a covered pixel.
const char* const VertexSource =
    "uniform float size;\n"
    "out vec3 particleColor;\n"
    "out vec3 worldNormal;\n"
    "out vec3 worldPos;\n"
    "out float viewDistance;\n"
    "void main() {\n"
    "  int i = gl_VertexID;\n"
    "  vec2 cell = vec2(float(i % 16), float(i / 16));\n"
    "  vec2 sub = vec2(float(i % 7) / 7.0, float((i / 7) % 5) / 5.0) + vec2(0.013, 0.029);\n"
    "  gl_Position = vec4((cell * 16.0 + 8.0 + sub) / 128.0 - 1.0, 0.0, 1.0);\n"
    "  gl_PointSize = size;\n"
    "  particleColor = vec3(1.0);\n"
    "  worldNormal = vec3(0.0);\n"
    "  worldPos = vec3(0.0);\n"
    "  viewDistance = 0.0;\n"
    "}\n";
const char* const PlainFragment = "out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";

class PointDiscs : public vtest::GLTest {};

// The covered pixels of one draw of every cell's point.
std::vector<bool> coverage(GLContext::Program* prog, F32 size, bool sprite)
{
    vtest::ColourTarget target(Side, Side);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    prog->use();
    glUniform1f(prog->getUniformLoc("size"), size);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    if (sprite)
        glEnable(GL_POINT_SPRITE);
    glDrawArrays(GL_POINTS, 0, Cells * Cells);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SMOOTH);
    std::vector<bool> on;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            on.push_back((target.pixel(x, y) & 0xFFFFFFu) != 0);
    return on;
}

} // namespace

TEST_F(PointDiscs, TheSubmarinesSpriteCutCoversWhatASmoothPointCovers)
{
    NEED_DISPLAY();
    const String fragment = readSourceFile("shaders/submarine/render_frag.glsl");
    ASSERT_FALSE(fragment.isEmpty());
    GLContext::Program* smooth = new GLContext::Program(VertexSource, PlainFragment, true);
    GLContext::Program* cut = new GLContext::Program(VertexSource, fragment, true);
    gl->setProgram("disc_test_smooth", smooth);
    gl->setProgram("disc_test_cut", cut);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    // The sizes the submarine gives its points on a 360-line screen (1 to 3.5) and on
    // taller ones (up to 3.5 times three at 1080 lines).
    for (F32 size : {1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.5f, 7.0f, 10.5f}) {
        const std::vector<bool> want = coverage(smooth, size, false);
        const std::vector<bool> got = coverage(cut, size, true);
        size_t covered = 0, differ = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            covered += want[i];
            differ += want[i] != got[i];
        }
        // A smooth point of size 1 can miss every pixel centre; most of them here do not.
        EXPECT_GT(covered, (size_t)(Cells * Cells / 2)) << "size " << size;
        EXPECT_EQ(differ, 0u) << "size " << size << ": " << covered << " pixels covered by the smooth points";
    }

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
