// The glue to Dear ImGui, which draws the panel: a UI context per window, the UI frame
// begun and drawn around each paint with the GL state the backend does not know about
// kept, and the modal message drawn with it.
#include "platform/WindowInternal.hpp"
#include "platform/GL.hpp"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include <cfloat>

namespace FW {

void WindowImpl::initUI(Window& w)
{
    Window::Impl* m = w.m_impl;
    IMGUI_CHECKVERSION();
    m->ui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m->ui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;      // no imgui.ini in the working directory
    io.LogFilename = nullptr;
    // The application decides about the cursor (it hides it); the backend must not show it again.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Alpha = 0.92f;
    if (!ImGui_ImplSDL2_InitForOpenGL(m->sdl, m->glctx))
        fail("ImGui_ImplSDL2_InitForOpenGL failed!");
    if (!ImGui_ImplOpenGL3_Init("#version 330"))
        fail("ImGui_ImplOpenGL3_Init failed!");
    // Font texture and shaders now, while no application state is bound.
    if (!ImGui_ImplOpenGL3_CreateDeviceObjects())
        fail("ImGui_ImplOpenGL3_CreateDeviceObjects failed!");
}

void WindowImpl::beginUIFrame(Window& w)
{
    Window::Impl* m = w.m_impl;
    ImGui::SetCurrentContext(m->ui);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (!(io.DeltaTime > 0.0f))
        io.DeltaTime = 1.0e-6f;
    // Mouse input comes from the events this window dispatched (real or sent by tests).
    io.MousePos = m->mouseKnown ? ImVec2((float)w.m_mousePos.x, (float)w.m_mousePos.y) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = m->mouseDown[i] || m->mouseLatch[i];
        m->mouseLatch[i] = false;
    }
    ImGui::NewFrame();
    m->uiFrame = true;
    s_uiFrameWindow = &w;
}

void WindowImpl::endUIFrame(Window& w)
{
    Window::Impl* m = w.m_impl;
    ImGui::SetCurrentContext(m->ui);
    ImGui::Render();

    // The GL3 backend saves and restores the state it sets itself; the compatibility
    // state it does not know about, and the framebuffer, are handled here.
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    GLboolean colorMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    const GLenum caps[] = {GL_ALPHA_TEST, GL_FRAMEBUFFER_SRGB, GL_COLOR_LOGIC_OP, GL_RASTERIZER_DISCARD,
                           GL_SAMPLE_ALPHA_TO_COVERAGE, GL_POLYGON_STIPPLE, GL_CLIP_DISTANCE0};
    const int numCaps = (int)(sizeof(caps) / sizeof(caps[0]));
    GLboolean capState[numCaps];
    for (int i = 0; i < numCaps; ++i) {
        capState[i] = glIsEnabled(caps[i]);
        if (capState[i])
            glDisable(caps[i]);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    for (int i = 0; i < numCaps; ++i)
        if (capState[i])
            glEnable(caps[i]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFbo);
    m->uiFrame = false;
    if (s_uiFrameWindow == &w)
        s_uiFrameWindow = nullptr;
}

void Window::showModalMessage(const String& msg)
{
    if (!m_visible || !m_gl || !m_impl->ui)
        return;
    WindowImpl::makeCurrent(*this);
    bool inFrame = m_impl->uiFrame;
    if (inFrame) {
        ImGui::EndFrame();
        m_impl->uiFrame = false;
        s_uiFrameWindow = nullptr;
    }

    GLint drawFbo = 0, viewport[4];
    GLfloat clear[4];
    GLboolean colorMask[4];
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    Vec2i size = getSize();
    for (int i = 0; i < 3; ++i) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, size.x, size.y);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        WindowImpl::beginUIFrame(*this);
        ImFont* font = ImGui::GetFont();
        float fontSize = ImGui::GetFontSize() * 2.0f;
        ImVec2 ts = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, msg.getPtr());
        ImVec2 pos((float)size.x * 0.5f - ts.x * 0.5f, (float)size.y * 0.5f - ts.y * 0.5f);
        ImGui::GetForegroundDrawList()->AddText(font, fontSize, pos, IM_COL32_WHITE, msg.getPtr());
        WindowImpl::endUIFrame(*this);
        SDL_GL_SwapWindow(m_impl->sdl);
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (inFrame)
        WindowImpl::beginUIFrame(*this);
}

} // namespace FW
