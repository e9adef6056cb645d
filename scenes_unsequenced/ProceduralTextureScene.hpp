#pragma once
// One full-screen distance-field program, named after the GLSL file that holds its code,
// drawn into the bound framebuffer (render) or into the target texture through a
// framebuffer of its own (renderToTexture). The ray-march scene samples up to ten.
#include "runtime/Scene.hpp"
#include <string>

namespace FW {

class ProceduralTextureScene : public Scene {
public:
    // targetTexture 0: no framebuffer is made and only render() draws.
    ProceduralTextureScene(const std::string& name, GLContext* gl, Vec2i size, GLuint targetTexture);
    ~ProceduralTextureScene() override {}

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    void buildPrograms(GLContext* gl);
    void setKnobUniforms(Window& window);
    // Draws into targetTexture over its whole size; the caller's framebuffer and viewport
    // are back afterwards. Without a target nothing is drawn.
    void renderToTexture(Window& window, CameraControls& camera);
    // Writes targetTexture as name + ".png", bottom row first.
    bool saveTexture();

    std::string name;                 // fragment file path, program name, dump stem
    Vec2i size;
    GLuint targetTexture;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    Vec4f knobs[10];
};

} // namespace FW
