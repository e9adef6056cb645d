/*
 * Implements the bright pass scene. Construction zeroes the knobs, builds the two programs and
 * creates a framebuffer with a renderbuffer of size. Each render uploads the knobs and draws the
 * pass from inImage into outImage, which it attaches to that framebuffer. It then returns to the
 * caller's target before the display draws outImage. Programs are looked up by name each frame, so
 * a reload through onAction takes effect at the next render.
 */
#include "scenes_unsequenced/BrightPassFilter.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes_unsequenced/FullScreenStrip.hpp"
#include "scenes_unsequenced/RenderbufferTarget.hpp"
#include "toolkit/render/DrawTargetScope.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/TextureDump.hpp"

namespace FW {

BrightPassFilter::BrightPassFilter(GLContext* gl, Vec2i sz)
    : programName("bright_pass_filter"), displayProgramName("display_image"), size(sz)
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    buildPrograms(gl);

    uni::createRenderbufferTarget(size, framebuffer, renderbuffer);
}

void BrightPassFilter::buildPrograms(GLContext* gl)
{
    // The bright-pass file follows the shared declarations here; the frame's bloom builds
    // the same file on its own.
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(nullptr, programName, {"shaders/raymarch/quad.vertex"},
                          {"shaders/raymarch/decl.glsl", "shaders/raymarch/knobs.glsl",
                           "shaders/postprocess/brightpass.glsl"}),
        R::vertexFragment(nullptr, displayProgramName, {"shaders/raymarch/quad.vertex"},
                          {"shaders/raymarch/decl.glsl", "shaders/raymarch/knobs.glsl",
                           "shaders/postprocess/display.glsl"})));
}

void BrightPassFilter::setKnobUniforms(Window& window)
{
    GLContext::Program* p = window.getGL()->getProgram(programName.c_str());
    if (!p)
        return;
    p->use();
    // All float knobs go to the pass program; the display program gets none.
    uploadKnobs(p, knobs);
}

void BrightPassFilter::render(Window& window, CameraControls&)
{
    GLContext* gl = window.getGL();
    GLContext::Program* pass = gl->getProgram(programName.c_str());
    GLContext::Program* display = gl->getProgram(displayProgramName.c_str());
    if (!pass || !display)
        FW::fail("BrightPassFilter: programs \"%s\" and \"%s\" are not built", programName.c_str(),
                 displayProgramName.c_str());

    setKnobUniforms(window);

    // A texture read and written by one draw is undefined in GL; with no output there is
    // nothing to draw into. Either way the pass is skipped and the display shows what
    // outImage holds.
    if (outImage != 0 && inImage != outImage) {
        // The scope object holds the caller's draw target until the block ends, so the display
        // draw below lands back in it.
        DrawTargetScope caller;
        glActiveTexture(GL_TEXTURE0);
        // outImage is bound here only to read its level-0 size. The viewport therefore follows the
        // output texture, not size: a 640 x 360 outImage gives a 640 x 360 viewport whatever size
        // holds.
        glBindTexture(GL_TEXTURE_2D, outImage);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);

        pass->use();
        sendSampler(pass, "inImage", GL_SAMPLER_2D, 0);
        // inImage then takes unit 0, the unit the sampler points at.
        glBindTexture(GL_TEXTURE_2D, inImage);
        DrawTargetScope::bind(framebuffer, Vec2i(w, h));
        // The attachment is made after the bind, so it goes to this framebuffer. Redoing it every
        // frame picks up an outImage the owner has changed.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outImage, 0);
        uni::drawStrip(gl, pass, uni::StripTexCoords);
    }

    // Shown in the caller's framebuffer and viewport, mirrored top to bottom.
    display->use();
    sendSampler(display, "inImage", GL_SAMPLER_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    // When the pass was skipped, this shows whatever outImage already held; with outImage zero, no
    // texture is bound.
    glBindTexture(GL_TEXTURE_2D, outImage);
    uni::drawStrip(gl, display, uni::StripTexCoordsMirrored);
}

void BrightPassFilter::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
    else if (code == ActionCode_SaveTexture)
        saveTexture();
}

void BrightPassFilter::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void BrightPassFilter::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    controls.addToggle(&g_sceneAction, ActionCode_SaveTexture, "", "Save texture", true);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_BrightPassFilter));
}

void BrightPassFilter::removeControls(Window&, CommonControls& controls) { removeKnobControls(controls, knobs, true); }

bool BrightPassFilter::saveTexture() { return saveTexturePng(inImage, size, programName + ".png"); }

} // namespace FW
