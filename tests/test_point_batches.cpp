// Point draws in batches: how many batches a draw takes, and, drawn for real, that the
// batches make the picture of one draw: the same vertex ids, blended in the same order.
#include "support/GLTest.hpp"
#include "toolkit/render/PointBatches.hpp"
#include <gtest/gtest.h>

using namespace FW;

TEST(PointBatches, ADrawTakesWholeBatchesAndOneWhenItFitsOrBatchingIsOff)
{
    struct Case { S32 count, batch, batches; };
    const Case cases[] = {
        {0, 100, 0},         {-5, 100, 0},     // nothing to draw
        {1, 100, 1},         {100, 100, 1},    // fits one batch
        {101, 100, 2},       {250, 100, 3},    // the rest takes a batch of its own
        {1000, 0, 1},        {1000, -1, 1},    // batching off
        {0x7fffffff, 1 << 30, 2},              // no overflow near the top
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointBatchCount(c.count, c.batch), c.batches) << c.count << " points, batches of " << c.batch;
}

namespace {

// Point i lands on one of 16 x 16 pixels, many on each, coloured by its id and half
// transparent: any change of ids or of order changes the blend.
const char* const VertexSource =
    "out vec4 colour;\n"
    "void main() {\n"
    "  int i = gl_VertexID;\n"
    "  vec2 cell = vec2(float((i * 7) % 16), float((i * 3 + i / 16) % 16)) + 0.5;\n"
    "  gl_Position = vec4(cell / 8.0 - 1.0, 0.0, 1.0);\n"
    "  gl_PointSize = 1.0;\n"
    "  colour = vec4(float(i % 5) / 4.0, float(i % 7) / 6.0, float(i % 11) / 10.0, 0.5);\n"
    "}\n";
const char* const FragmentSource =
    "in vec4 colour;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = colour; }\n";

class PointBatchDraw : public vtest::GLTest {};

std::vector<U32> drawAll(S32 batch, S32 first, S32 count)
{
    vtest::ColourTarget target(16, 16);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const S32 saved = g_pointBatch;
    g_pointBatch = batch;
    drawPointBatches(first, count);
    g_pointBatch = saved;
    glDisable(GL_BLEND);
    std::vector<U32> px;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px.push_back(target.pixel(x, y));
    return px;
}

} // namespace

TEST_F(PointBatchDraw, BatchesDrawWhatOneDrawDoes)
{
    NEED_DISPLAY();
    GLContext::Program* prog = new GLContext::Program(VertexSource, FragmentSource, true);
    gl->setProgram("point_batch_test", prog);
    prog->use();
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    const S32 first = 37, count = 3001;
    const std::vector<U32> whole = drawAll(0, first, count);
    // Every pixel of the grid is drawn on, and not all alike.
    size_t distinct = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_NE(whole[i], 0xFF000000u) << "pixel " << i << " was not drawn";
        distinct += (whole[i] != whole[0]);
    }
    EXPECT_GT(distinct, whole.size() / 2);

    for (S32 batch : {1000, 999, 64, 1, count, count + 1})
        EXPECT_EQ(drawAll(batch, first, count), whole) << "batches of " << batch;

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
