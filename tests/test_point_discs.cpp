// The submarine's points are drawn as sprites that the fragment stage cuts to a disc, in
// place of smooth points, which this rasteriser draws at twice the cost. The cut must keep
// exactly the pixels whose centres lie within half the point's size of its centre: the
// pixels llvmpipe's smooth points cover (measured: not one differs at any size below), so
// the picture there stays the same, and a disc the same on every driver, whose smooth
// points may cover otherwise (zink's differ from it in about 500 of 1800 pixels at size 3).
#include "support/GLTest.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <cmath>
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

class PointDiscs : public vtest::GLTest {};

// The covered pixels of one draw of every cell's point, as sprites.
std::vector<bool> coverage(GLContext::Program* prog, F32 size)
{
    vtest::ColourTarget target(Side, Side);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    prog->use();
    glUniform1f(prog->getUniformLoc("size"), size);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glDrawArrays(GL_POINTS, 0, Cells * Cells);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SMOOTH);
    std::vector<bool> on;
    for (U32 p : target.pixels())
        on.push_back((p & 0xFFFFFFu) != 0);
    return on;
}

// Where the vertex stage puts point i, in pixels of the target.
Vec2f pointCentre(int i)
{
    const Vec2f cell((F32)(i % Cells), (F32)(i / Cells));
    const Vec2f sub((F32)(i % 7) / 7.0f + 0.013f, (F32)((i / 7) % 5) / 5.0f + 0.029f);
    return cell * (F32)Cell + Vec2f(8.0f) + sub;
}

// How far pixel (x, y)'s centre lies from the centre of its cell's point, over the point's
// radius: the disc holds the pixel below 1.
F32 discDistance(int x, int y, F32 size)
{
    const Vec2f d = Vec2f((F32)x + 0.5f, (F32)y + 0.5f) - pointCentre((y / Cell) * Cells + x / Cell);
    return d.length() / (0.5f * size);
}

} // namespace

TEST_F(PointDiscs, TheSubmarinesSpriteCutCoversTheDiscOfItsSize)
{
    NEED_DISPLAY();
    const String fragment = readSourceFile("shaders/submarine/render_frag.glsl");
    ASSERT_FALSE(fragment.isEmpty());
    GLContext::Program* cut = new GLContext::Program(VertexSource, fragment, true);
    gl->setProgram("disc_test_cut", cut);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    // The sizes the submarine gives its points on a 360-line screen (1 to 3.5) and on
    // taller ones (up to 3.5 times three at 1080 lines).
    for (F32 size : {1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.5f, 7.0f, 10.5f}) {
        const std::vector<bool> got = coverage(cut, size);
        size_t covered = 0, differ = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const F32 r = discDistance(x, y, size);
                if (std::fabs(r - 1.0f) < 1e-3f)
                    continue;   // on the rim: either answer is the disc
                covered += r < 1.0f;
                differ += got[(size_t)(y * Side + x)] != (r < 1.0f);
            }
        // A disc of size 1 can miss every pixel centre; most of them here do not.
        EXPECT_GT(covered, (size_t)(Cells * Cells / 2)) << "size " << size;
        EXPECT_EQ(differ, 0u) << "size " << size << ": " << covered << " pixels in the discs";
    }

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
