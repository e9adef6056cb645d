// tool_platform_demo: opens a full-screen window with an OpenGL 4.5 compatibility context,
// draws a triangle strip from client-side arrays, a label and the control panel for a few
// frames, checks for GL errors after each, then closes the window and exits with code 0.
// Usage: tool_platform_demo [frames]   (default 10; run it under xvfb-run when headless)
#include "platform/CommonControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include <cstdio>
#include <cstdlib>

using namespace FW;

namespace {

const char* const VertexShader =
    "in vec4 posAttrib;\n"
    "in vec4 colorAttrib;\n"
    "out vec4 color;\n"
    "void main() { gl_Position = posAttrib; color = colorAttrib; }\n";

const char* const FragmentShader =
    "in vec4 color;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = color; }\n";

struct Demo : Window::Listener {
    Window& window;
    CommonControls& controls;
    int framesLeft;
    int framesDrawn = 0;
    F32 brightness = 1.0f;
    bool showLabel = true;

    Demo(Window& w, CommonControls& c, int frames) : window(w), controls(c), framesLeft(frames) {}

    bool handleEvent(const Window::Event& ev) override
    {
        if (ev.type == Window::EventType_Close) {
            std::printf("closing after %d frames\n", framesDrawn);
            return false;     // not consumed: the window closes and the message loop ends
        }
        if (ev.type != Window::EventType_Paint)
            return false;

        GLContext* gl = window.getGL();
        Vec2i size = window.getSize();
        glViewport(0, 0, size.x, size.y);
        glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        GLContext::Program* prog = gl->getProgram("platform_demo");
        if (!prog) {
            prog = new GLContext::Program(VertexShader, FragmentShader);
            gl->setProgram("platform_demo", prog);
        }
        static const F32 positions[] = {-0.8f, -0.8f, 0, 1, 0.8f, -0.8f, 0, 1, -0.8f, 0.8f, 0, 1, 0.8f, 0.8f, 0, 1};
        F32 b = brightness;
        const F32 colors[] = {b, 0, 0, 1, 0, b, 0, 1, 0, 0, b, 1, b, b, b, 1};
        prog->use();
        gl->setAttrib(prog->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, positions);
        gl->setAttrib(prog->getAttribLoc("colorAttrib"), 4, GL_FLOAT, 0, colors);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl->disableAttribs();
        glUseProgram(0);

        if (showLabel)
            gl->drawLabel(sprintf("platform demo, frame %d", framesDrawn), Vec4f(0, 0.9f, 0, 1), Vec2f(0.5f, 0.5f),
                          0xFFFFFFFFu);
        GLContext::checkErrors();

        framesDrawn++;
        if (--framesLeft <= 0)
            window.requestClose();   // delivered once this paint has been dispatched
        else
            window.repaint();
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int frames = argc > 1 ? std::atoi(argv[1]) : 10;
    if (frames < 1)
        frames = 1;

    Window window;
    CommonControls controls;
    Demo demo(window, controls, frames);
    controls.addSlider(&demo.brightness, 0.0f, 1.0f, false, "", "", "Brightness = %.2f");
    controls.addToggle(&demo.showLabel, "", "Show label");
    window.setTitle("platform demo");
    window.addListener(&demo);
    window.addListener(&controls);
    window.setSize(Vec2i(640, 360));
    window.setFullScreen(true);
    window.setVisible(true);
    controls.setShowControls(true);
    controls.setShowFPS(true);

    window.getGL();
    Vec2i size = window.getSize();
    std::printf("window %d x %d, %s\n", size.x, size.y, (const char*)glGetString(GL_VERSION));

    Window::runMessageLoop();
    GLContext::checkErrors();
    std::printf("done\n");
    return 0;
}
