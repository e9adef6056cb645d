#pragma once
// Full-screen bright pass with the scene interface: each frame keeps the parts of inImage
// above the knob threshold in outImage (through a framebuffer of its own), then shows
// outImage in whatever framebuffer the caller has bound. The owner creates and sets both
// textures.
#include "runtime/Scene.hpp"
#include <string>

namespace FW {

class BrightPassFilter : public Scene {
public:
    BrightPassFilter(GLContext* gl, Vec2i size);
    ~BrightPassFilter() override {}

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: one for each of the names below
    // (programName and displayProgramName).
    static const S32 ProgramRowCount = 2;
    void buildPrograms(GLContext* gl);
    void setKnobUniforms(Window& window);
    // Writes inImage (the pass's input) as bright_pass_filter.png, bottom row first.
    bool saveTexture();

    std::string programName;          // "bright_pass_filter"
    std::string displayProgramName;   // "display_image"
    Vec2i size;
    GLuint inImage = 0;               // set by the owner
    GLuint outImage = 0;              // set by the owner; must be colour-renderable
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;          // GL_RGBA of size, until the first frame attaches outImage
    Vec4f knobs[10];
};

} // namespace FW
