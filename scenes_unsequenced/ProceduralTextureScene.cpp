/*
 * Builds one program from the scene's fragment file and the shared ray-march includes, under the
 * same name as that file. render uploads the knobs and draws the full-screen strip with mirrored
 * texture coordinates into whatever framebuffer is bound. renderToTexture wraps render: it points
 * the scene's own framebuffer at targetTexture, draws, and lets DrawTargetScope put the caller's
 * target back. "Save texture" writes targetTexture to a PNG.
 */
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "scenes_unsequenced/FullScreenStrip.hpp"
#include "scenes_unsequenced/RenderbufferTarget.hpp"
#include "toolkit/render/DrawTargetScope.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/TextureDump.hpp"

namespace FW {

ProceduralTextureScene::ProceduralTextureScene(const std::string& n, GLContext* gl, Vec2i sz, GLuint target)
    : name(n), size(sz), targetTexture(target)
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    buildPrograms(gl);
    // A framebuffer is made only when there is a target; renderToTexture checks both ids before
    // drawing.
    if (targetTexture != 0) {
        uni::createRenderbufferTarget(size, framebuffer, renderbuffer);
    }
}

void ProceduralTextureScene::buildPrograms(GLContext* gl)
{
    loadProgram(gl, ShaderFiles{"shaders/raymarch/quad.vertex"},
                ShaderFiles{"shaders/raymarch/decl.glsl", "shaders/raymarch/noise.glsl", "shaders/raymarch/hg_sdf.glsl",
                            "shaders/raymarch/knobs.glsl", name},
                name);
}

void ProceduralTextureScene::setKnobUniforms(Window& window)
{
    GLContext::Program* p = window.getGL()->getProgram(name.c_str());
    if (!p)
        return;
    p->use();
    uploadKnobs(p, knobs);
}

void ProceduralTextureScene::render(Window& window, CameraControls&)
{
    GLContext* gl = window.getGL();
    GLContext::Program* p = gl->getProgram(name.c_str());
    // A missing program is fatal here, whereas setKnobUniforms just returns.
    if (!p)
        FW::fail("ProceduralTextureScene: program \"%s\" is not built", name.c_str());
    setKnobUniforms(window);
    p->use();
    uni::drawStrip(gl, p, uni::StripTexCoordsMirrored);
}

void ProceduralTextureScene::renderToTexture(Window& window, CameraControls& camera)
{
    if (framebuffer == 0 || targetTexture == 0)
        return;
    // Holds the caller's framebuffer and viewport until the function returns, and then restores
    // them.
    DrawTargetScope caller;
    glBindTexture(GL_TEXTURE_2D, targetTexture);
    GLint w = 0, h = 0;
    // The viewport comes from the texture's own level 0, not from `size`, so it always covers the
    // whole texture.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    DrawTargetScope::bind(framebuffer, Vec2i(w, h));
    // Attached at each call, in place of the renderbuffer from the constructor, so a texture given
    // after construction is still the one drawn into.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture, 0);
    render(window, camera);
}

void ProceduralTextureScene::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
    else if (code == ActionCode_SaveTexture)
        saveTexture();
}

void ProceduralTextureScene::activate(Window& window, CommonControls& controls)
{
    updateControls(window, controls);
}

void ProceduralTextureScene::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    // Clicking it raises ActionCode_SaveTexture through g_sceneAction, which onAction turns into
    // saveTexture.
    controls.addToggle(&g_sceneAction, ActionCode_SaveTexture, "", "Save texture", true);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_ProceduralTextureScene));
}

void ProceduralTextureScene::removeControls(Window&, CommonControls& controls)
{
    removeKnobControls(controls, knobs, true);
}

// Uses the stored `size`, not the size renderToTexture reads from the texture.
bool ProceduralTextureScene::saveTexture() { return saveTexturePng(targetTexture, size, name + ".png"); }

} // namespace FW
