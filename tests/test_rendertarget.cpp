// Render targets and the G-buffer: attachment order, draw buffers, where each fragment
// output lands, the duplicate-index stop, index checks and framebuffer 0 afterwards.
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "tests/support/GLTest.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

// Every texture, viewport and readback in this file uses this one 8 by 4 size.
const S32 W = 8, H = 4;

// SetUp opens a window and a global texture pool, and both colour() and depthTex() take their
// textures from it, as the counts in the last test show.
class TargetTest : public vtest::GLTest {
protected:
    void SetUp() override
    {
        vtest::useThreadsafeDeathTests();
        openWindow();
        openTexturePool();
    }
    GLuint colour() { return texture(Vec2i(W, H)); }
    GLuint depthTex()
    {
        return g_texturePool->acquire({GL_DEPTH_COMPONENT32F, W, H, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    }
    // Starts at -1 so a query that writes nothing cannot pass for framebuffer 0.
    static GLint boundFramebuffer(GLenum which = GL_DRAW_FRAMEBUFFER_BINDING)
    {
        GLint fb = -1;
        glGetIntegerv(which, &fb);
        return fb;
    }
    // Saves and restores the draw binding, so inspecting a framebuffer never disturbs the
    // boundFramebuffer() checks that follow.
    static GLint attached(GLuint fb, GLenum attachment)
    {
        GLint prev = boundFramebuffer();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                              &name);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)prev);
        return name;
    }
    // Draw-buffer state belongs to the bound framebuffer, so fb is bound for the queries and the
    // old binding is put back afterwards.
    static std::vector<GLint> drawBuffers(GLuint fb, int n)
    {
        GLint prev = boundFramebuffer();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
        std::vector<GLint> v((size_t)n);
        for (int i = 0; i < n; ++i)
            glGetIntegerv(GL_DRAW_BUFFER0 + i, &v[(size_t)i]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)prev);
        return v;
    }
    // Reads level 0 as floats into W*H*channels values, so a single-channel texture such as
    // depthValue must pass GL_RED with channels 1.
    static std::vector<F32> readTexture(GLuint tex, GLenum format, int channels)
    {
        std::vector<F32> px((size_t)(W * H * channels));
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }
    // Draws one full-screen quad whose fragment outputs 0..n-1 hold (k+1)/10 in every channel.
    void drawOutputs(int n)
    {
        // For n = 2 this gives out0 = vec4(0.100000) and out1 = vec4(0.200000), since
        // std::to_string prints six decimals.
        std::string fs;
        for (int k = 0; k < n; ++k)
            fs += "layout(location = " + std::to_string(k) + ") out vec4 out" + std::to_string(k) + ";\n";
        fs += "void main() {\n";
        for (int k = 0; k < n; ++k)
            fs += "  out" + std::to_string(k) + " = vec4(" + std::to_string((k + 1) / 10.0) + ");\n";
        fs += "}\n";
        GLContext::Program prog("layout(location = 0) in vec4 posAttrib;\nvoid main() { gl_Position = posAttrib; }\n",
                                fs.c_str());
        prog.use();
        // The four clip-space corners as x, y, z, w, in triangle-strip order, covering the whole
        // viewport.
        static const F32 strip[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        // Without this, the contents of the attached depth texture could reject fragments and
        // leave pixels unwritten.
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, W, H);
        gl->setAttrib(prog.getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, strip);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl->disableAttribs();
        glUseProgram(0);
        // Rendering finishes before the test reads the textures back.
        glFinish();
    }
};

// The constructor attaches the depth texture, adds no colour layers and leaves both draw and read
// bindings at 0.
TEST_F(TargetTest, ConstructionAttachesTheDepthTextureAndUnbinds)
{
    GLuint depth = depthTex();
    RenderTarget rt(depth);
    EXPECT_NE(rt.framebuffer, 0u);
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(boundFramebuffer(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(attached(rt.framebuffer, GL_DEPTH_ATTACHMENT), (GLint)depth);
    EXPECT_TRUE(rt.attachments.empty());
    EXPECT_TRUE(rt.textures.empty());
}

// Draw buffers follow the order of adding, not the attachment index: adding 2 and then 0 gives
// {ATTACHMENT2, ATTACHMENT0, NONE}, so output 0 lands in first.
TEST_F(TargetTest, DrawBuffersFollowTheOrderOfAdding)
{
    RenderTarget rt(depthTex());
    GLuint first = colour(), second = colour();
    rt.addColorAttachment(2, first);
    EXPECT_EQ(boundFramebuffer(), 0);
    rt.addColorAttachment(0, second);
    EXPECT_EQ(boundFramebuffer(), 0);

    ASSERT_EQ(rt.attachments.size(), 2u);
    EXPECT_EQ(rt.attachments[0], (GLenum)GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(rt.attachments[1], (GLenum)GL_COLOR_ATTACHMENT0);
    // getTexture indexes by order of adding, so 0 is first even though first sits at attachment 2.
    EXPECT_EQ(rt.getTexture(0), first);
    EXPECT_EQ(rt.getTexture(1), second);
    std::vector<GLint> db = drawBuffers(rt.framebuffer, 3);
    EXPECT_EQ(db[0], GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(db[1], GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(db[2], GL_NONE);
    EXPECT_EQ(attached(rt.framebuffer, GL_COLOR_ATTACHMENT2), (GLint)first);
    EXPECT_EQ(attached(rt.framebuffer, GL_COLOR_ATTACHMENT0), (GLint)second);

    // Output 0 goes to the texture added first (attachment 2), output 1 to the second.
    rt.bind();
    EXPECT_EQ(boundFramebuffer(), (GLint)rt.framebuffer);
    drawOutputs(2);
    rt.unbind();
    EXPECT_EQ(boundFramebuffer(), 0);
    std::vector<F32> a = readTexture(first, GL_RGBA, 4);
    std::vector<F32> b = readTexture(second, GL_RGBA, 4);
    EXPECT_NEAR(a[0], 0.1f, 1e-6);
    EXPECT_NEAR(a[a.size() - 1], 0.1f, 1e-6);
    EXPECT_NEAR(b[0], 0.2f, 1e-6);
    EXPECT_NEAR(b[b.size() - 1], 0.2f, 1e-6);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Same redirection as in the pool test: the message goes to stdout, and the death test reads
// stderr.
TEST_F(TargetTest, AnIndexUsedTwiceStopsTheProgram)
{
    RenderTarget rt(depthTex());
    rt.addColorAttachment(1, colour());
    GLuint other = colour();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            rt.addColorAttachment(1, other);
        },
        ::testing::ExitedWithCode(1), "GL_COLOR_ATTACHMENT1 is already in use\n");
}

// With a at attachment 3 and b at attachment 1, replacing at 1 swaps in c and leaves a alone, both
// in the lookup and on the framebuffer.
TEST_F(TargetTest, SetTextureReplacesTheEntryAtItsAttachmentPoint)
{
    RenderTarget rt(depthTex());
    GLuint a = colour(), b = colour(), c = colour();
    rt.addColorAttachment(3, a);
    rt.addColorAttachment(1, b);
    rt.setTexture(1, c);
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(rt.getTexture(1), c);
    EXPECT_EQ(rt.getTexture(0), a);
    EXPECT_EQ(attached(rt.framebuffer, GL_COLOR_ATTACHMENT1), (GLint)c);
    EXPECT_EQ(attached(rt.framebuffer, GL_COLOR_ATTACHMENT3), (GLint)a);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(TargetTest, GetAndSetTextureCheckTheirIndex)
{
    RenderTarget rt(depthTex());
    rt.addColorAttachment(0, colour());
    GLuint t = colour();
    // -1, one past the single attachment, and a far index must all end the program with exit code
    // 1.
    for (S32 i : {-1, 1, 7}) {
        EXPECT_EXIT((void)rt.getTexture(i), ::testing::ExitedWithCode(1), "RenderTarget::getTexture: no colour attachment")
            << i;
        EXPECT_EXIT(rt.setTexture(i, t), ::testing::ExitedWithCode(1), "RenderTarget::setTexture: no colour attachment")
            << i;
    }
}

// The GBuffer takes five pool textures, depthValue first and then depth, diffuse, normal and
// position, and each fragment output k lands on colour attachment k.
TEST_F(TargetTest, TheGBufferOutputsLandInTheirTextures)
{
    GBuffer gb(W, H);
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(gb.width, W);
    EXPECT_EQ(gb.height, H);
    // Five pool textures, in the order of acquisition.
    ASSERT_EQ(g_texturePool->count, 5u);
    EXPECT_EQ(g_texturePool->entries[0].glTexture, gb.depthValue);
    EXPECT_EQ(g_texturePool->entries[0].desc.internalFormat, GL_R32F);
    EXPECT_EQ(g_texturePool->entries[1].glTexture, gb.depth);
    EXPECT_EQ(g_texturePool->entries[1].desc.internalFormat, GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(g_texturePool->entries[2].glTexture, gb.diffuse);
    EXPECT_EQ(g_texturePool->entries[3].glTexture, gb.normal);
    EXPECT_EQ(g_texturePool->entries[4].glTexture, gb.position);
    for (U32 i = 2; i < 5; ++i)
        EXPECT_EQ(g_texturePool->entries[i].desc.internalFormat, GL_RGBA32F);

    EXPECT_EQ(attached(gb.framebuffer, GL_DEPTH_ATTACHMENT), (GLint)gb.depth);
    std::vector<GLint> db = drawBuffers(gb.framebuffer, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(db[(size_t)i], GL_COLOR_ATTACHMENT0 + i);

    glBindFramebuffer(GL_FRAMEBUFFER, gb.framebuffer);
    // Completeness is checked first, so an incomplete G-buffer fails here rather than showing up
    // later as wrong pixel values.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    drawOutputs(4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    struct Case { const char* what; GLuint tex; GLenum format; int channels; F32 value; };
    // Output k writes (k+1)/10, so diffuse, normal, position and depthValue are attachments 0 to
    // 3, with depthValue read as one red channel.
    const Case cases[] = {
        {"diffuse", gb.diffuse, GL_RGBA, 4, 0.1f},
        {"normal", gb.normal, GL_RGBA, 4, 0.2f},
        {"position", gb.position, GL_RGBA, 4, 0.3f},
        {"depthValue", gb.depthValue, GL_RED, 1, 0.4f},
    };
    for (const Case& c : cases) {
        std::vector<F32> px = readTexture(c.tex, c.format, c.channels);
        for (F32 v : px)
            ASSERT_NEAR(v, c.value, 1e-6) << c.what;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// reattach repairs the existing framebuffer, while init builds a new framebuffer with five new
// textures.
TEST_F(TargetTest, GBufferReattachAndInit)
{
    GBuffer gb(W, H);
    GLuint oldFb = gb.framebuffer, oldDiffuse = gb.diffuse;
    // Someone else attached a texture in diffuse's place: reattach puts the layers back.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gb.framebuffer);
    // A stray colour() texture replaces diffuse at attachment 0, and the draw buffers shrink to
    // just that one attachment.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour(), 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gb.reattach();
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(attached(gb.framebuffer, GL_COLOR_ATTACHMENT0), (GLint)gb.diffuse);
    // Draw buffer 3 is back, so reattach restores the whole draw-buffer list and not only the
    // textures.
    EXPECT_EQ(drawBuffers(gb.framebuffer, 4)[3], GL_COLOR_ATTACHMENT3);

    gb.init();
    EXPECT_NE(gb.framebuffer, oldFb);
    EXPECT_NE(gb.diffuse, oldDiffuse);
    // The old five entries are never released, so init adds five more after the stray one instead
    // of reusing them.
    EXPECT_EQ(g_texturePool->count, 11u);   // 5 + 1 stray + 5 new
    EXPECT_EQ(attached(gb.framebuffer, GL_COLOR_ATTACHMENT2), (GLint)gb.position);
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
