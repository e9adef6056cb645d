/*
 * Test helpers that make a GL context current, build targets to draw into and read results back
 * from them. ColourTarget and newSceneTarget provide framebuffers, pixel, pixels and download copy
 * their contents into vectors, and activeUniforms lists what a linked program exposes. GLTest
 * pairs openWindow with closeWindow, and openTexturePool with the global g_texturePool that
 * texture and newSceneTarget acquire from. The pool therefore has to be opened after the window
 * and torn down before it.
 */
#include "tests/support/GLTest.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "runtime/Globals.hpp"
#include "toolkit/render/TexturePool.hpp"

namespace vtest {

using namespace FW;

GLWindow::GLWindow(Vec2i size)
{
    window.setSize(size);
    gl = window.getGL();
}

ColourTarget::ColourTarget(int width, int height) : w(width), h(height)
{
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // A null data pointer only allocates the storage, so the contents stay undefined until
    // something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter uses mipmaps, and with only level 0 present the texture would
    // be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    // The framebuffer is left bound with the viewport covering it, so draws that follow land here.
    glViewport(0, 0, w, h);
}

ColourTarget::~ColourTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}

U32 ColourTarget::pixel(int x, int y) const
{
    U8 p[4] = {0, 0, 0, 0};
    // Binding only the read framebuffer leaves the draw binding as it was; y counts up from the
    // bottom row.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    // Opaque red (255, 0, 0, 255) packs to 0xFF0000FF.
    return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
}

std::vector<U32> ColourTarget::pixels() const
{
    std::vector<U8> bytes((size_t)w * (size_t)h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Each row is w * 4 bytes, a multiple of 4, so there is no row padding and the buffer fits
    // exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<U32> px((size_t)w * (size_t)h);
    // Entry i holds pixel (i % w, i / w).
    for (size_t i = 0; i < px.size(); ++i) {
        const U8* p = &bytes[i * 4];
        px[i] = (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
    }
    return px;
}

GLuint solidTexture(U8 r, U8 g, U8 b)
{
    GLuint t = 0;
    U8 px[4] = {r, g, b, 255};
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // One level with nearest filtering makes the texture complete and makes sampling return
    // exactly the given colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

void GLTest::openWindow(Vec2i size)
{
    // Any earlier window is destroyed before the new one exists.
    window.reset(new Window());
    window->setSize(size);
    gl = window->getGL();
}

void GLTest::openTexturePool()
{
    g_texturePool = new TexturePool();
    m_ownsTexturePool = true;
}

void GLTest::closeWindow()
{
    if (m_ownsTexturePool) {
        delete g_texturePool;
        g_texturePool = nullptr;
        // Clearing the flag stops a second closeWindow from deleting again, and a pool this
        // fixture did not create is left alone.
        m_ownsTexturePool = false;
    }
    window.reset();
    gl = nullptr;
}

void GLTest::clearErrors()
{
    // glGetError reports one flag per call, so the loop drains them all.
    while (glGetError() != GL_NO_ERROR) {
    }
    clearError();
}

GLuint GLTest::texture(Vec2i size)
{
    return g_texturePool->acquire({GL_RGBA32F, size.x, size.y, GL_RGBA, GL_FLOAT})->glTexture;
}

void GLTest::upload(GLuint tex, Vec2i size, const std::vector<F32>& rgba)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    // rgba must hold at least size.x * size.y * 4 floats, for example 16 for 2 x 2.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, GL_RGBA, GL_FLOAT, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

std::vector<F32> GLTest::download(GLuint tex, Vec2i size)
{
    std::vector<F32> px((size_t)(size.x * size.y * 4));
    glBindTexture(GL_TEXTURE_2D, tex);
    // The whole of level 0 is written, so size must match the texture's size.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

FW::RenderTarget* newSceneTarget(int width, int height, GLuint* color)
{
    using namespace FW;
    GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    *color = g_texturePool->acquire({GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT})->glTexture;
    RenderTarget* target = new RenderTarget(depth);
    target->addColorAttachment(0, *color);
    return target;
}

std::map<std::string, ActiveUniform> activeUniforms(GLuint program)
{
    std::map<std::string, ActiveUniform> out;
    GLint n = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &n);
    for (GLint i = 0; i < n; ++i) {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, (GLuint)i, sizeof(name), &len, &size, &type, name);
        GLuint index = (GLuint)i;
        GLint block = -1;
        // A block index of -1 marks the default block.
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        std::string s(name, (size_t)len);
        if (block != -1 || s.compare(0, 3, "gl_") == 0)
            continue;
        const bool array = s.size() > 3 && s.compare(s.size() - 3, 3, "[0]") == 0;
        // "w[0]" with size 4 is stored as "w", size 4, array true.
        out[array ? s.substr(0, s.size() - 3) : s] = ActiveUniform{type, size, array};
    }
    return out;
}

} // namespace vtest
