#pragma once
// The owner of an unsequenced scene or filter, as the tests play it: a scratch working
// directory with its own copy of shaders/ (a class that writes beside its shader file
// writes into the copy) and the repository's assets, a small hidden window with its GL
// context, the texture pool and frame globals, a panel and a camera, and a colour target
// of the owner's own bound as the framebuffer the class is asked to draw into.
// Header-only: only tests that link the scenes layer include it.
#include "platform/CameraControls.hpp"
#include "platform/CommonControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/Scene.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace vtest {

struct UnsequencedOwner {
    explicit UnsequencedOwner(FW::Vec2i size = FW::Vec2i(64, 36)) : dir("unseq"), size(size), controls(0)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::copy(sourceDir() + "/shaders", dir.file("shaders"), fs::copy_options::recursive, ec);
        EXPECT_FALSE(ec) << "copying shaders/: " << ec.message();
        EXPECT_EQ(symlink((sourceDir() + "/assets").c_str(), dir.file("assets").c_str()), 0);
        cwd.reset(new ScopedCwd(dir.path));

        window.reset(new FW::Window());
        window->setSize(FW::Vec2i(size.x, size.y));
        gl = window->getGL();
        while (glGetError() != GL_NO_ERROR) {
        }
        FW::clearError();
        FW::g_texturePool = new FW::TexturePool();
        FW::g_aspectRatio = (FW::F32)size.y / (FW::F32)size.x;
        FW::g_selectedKnob = 0;
        FW::g_sceneAction = 0;
        FW::g_uiDirty = false;

        camera.m_position = FW::Vec3f(0.0f, 2.0f, 14.0f);
        camera.m_forward = FW::Vec3f(0.0f, -0.14f, -1.0f).normalized();
        camera.m_up = FW::Vec3f(0.0f, 1.0f, 0.0f);
        camera.m_fov = 70.0f;
        camera.m_near = 0.5f;
        camera.m_far = 500.0f;
        camera.m_aspectRatio = FW::g_aspectRatio;

        target.reset(new ColourTarget(size.x, size.y));   // bound, viewport on it
    }
    ~UnsequencedOwner()
    {
        target.reset();
        delete FW::g_texturePool;
        FW::g_texturePool = nullptr;
        window.reset();
        cwd.reset();
    }

    // An RGBA32F texture of the pool, and its level 0 written and read as floats.
    static GLuint floatTexture(FW::Vec2i s)
    {
        return FW::g_texturePool->acquire({GL_RGBA32F, s.x, s.y, GL_RGBA, GL_FLOAT})->glTexture;
    }
    static void upload(GLuint tex, FW::Vec2i s, const std::vector<FW::F32>& rgba)
    {
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.x, s.y, GL_RGBA, GL_FLOAT, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    static std::vector<FW::F32> download(GLuint tex, FW::Vec2i s)
    {
        std::vector<FW::F32> px((size_t)s.x * s.y * 4);
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }
    // The owner's draw framebuffer and viewport as GL has them now.
    static GLint boundFramebuffer()
    {
        GLint f = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &f);
        return f;
    }
    static std::vector<GLint> viewport()
    {
        std::vector<GLint> v(4);
        glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }
    // Binds the owner's target and its viewport again, as an owner does before it asks a
    // class to draw (constructors that make framebuffers leave framebuffer 0 bound).
    void bindTarget() const
    {
        glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
        glViewport(0, 0, target->w, target->h);
    }
    void act(FW::Scene& scene, FW::S32 code) { scene.onAction(code, *window, controls); }
    void frame(FW::Scene& scene) { scene.render(*window, camera); }

    TempDir dir;
    FW::Vec2i size;
    std::unique_ptr<ScopedCwd> cwd;
    std::unique_ptr<FW::Window> window;
    FW::GLContext* gl = nullptr;
    FW::CommonControls controls;
    FW::CameraControls camera;
    std::unique_ptr<ColourTarget> target;
};

} // namespace vtest
