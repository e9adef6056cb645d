/*
 * Implements the compute bloom scene. The constructor zeroes the float knobs, builds both programs
 * and then sets the integer knobs. Each render uploads the knobs, binds the four images,
 * dispatches, unbinds them and draws outImage with the display program. Programs are looked up by
 * name on every call, so a shader reload through onAction changes what the next render finds. The
 * integer knobs get their own slider page, shown when the ninth knob is selected.
 */
#include "scenes_unsequenced/BloomFilter.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes_unsequenced/FullScreenStrip.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/TextureDump.hpp"

namespace FW {

BloomFilter::BloomFilter(GLContext* gl, Vec2i sz, GLuint texture)
    : programName("bloom_filter"), displayProgramName("display_image"), size(sz), image(texture)
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    buildPrograms(gl);
    intKnob[0] = 3;
    intKnob[1] = 3;
    intKnob[2] = 0;
    intKnob[3] = 0;
}

void BloomFilter::buildPrograms(GLContext* gl)
{
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::compute(nullptr, programName,
                   {"shaders/raymarch/decl.glsl", "shaders/raymarch/knobs.glsl",
                    "shaders/postprocess/gaussian_cs.glsl"}),
        R::vertexFragment(nullptr, displayProgramName, {"shaders/raymarch/quad.vertex"},
                          {"shaders/raymarch/decl.glsl", "shaders/raymarch/knobs.glsl",
                           "shaders/postprocess/display.glsl"})));
}

// Rounds each side up to whole groups. A size of (100, 33) gives (115 / 16, 48 / 16, 1) = (7, 3,
// 1) groups, which cover 112 x 48 texels.
Vec3i BloomFilter::dispatchSize(Vec2i s) { return Vec3i((s.x + 15) / 16, (s.y + 15) / 16, 1); }

void BloomFilter::setKnobUniforms(Window& window)
{
    GLContext::Program* p = window.getGL()->getProgram(programName.c_str());
    // Without a built program the uniforms are skipped quietly. Render never reaches this return,
    // because it checks both programs first.
    if (!p)
        return;
    p->use();
    uploadKnobs(p, knobs, 1, 8);
    sendUniform4i(p, "intKnob", intKnob[0], intKnob[1], intKnob[2], intKnob[3]);
    sendUniform2i(p, "screenSize", size);
}

void BloomFilter::render(Window& window, CameraControls&)
{
    GLContext* gl = window.getGL();
    GLContext::Program* bloom = gl->getProgram(programName.c_str());
    GLContext::Program* display = gl->getProgram(displayProgramName.c_str());
    // A missing program is reported through FW::fail before any image unit is bound.
    if (!bloom || !display)
        FW::fail("BloomFilter: programs \"%s\" and \"%s\" are not built", programName.c_str(),
                 displayProgramName.c_str());

    setKnobUniforms(window);
    bloom->use();

    // Units and access modes are paired by index. A name still at its default of zero leaves that
    // unit with no texture.
    const GLuint units[4] = {readImage, image, writeImage, outImage};
    const GLenum access[4] = {GL_READ_ONLY, GL_READ_WRITE, GL_WRITE_ONLY, GL_WRITE_ONLY};
    for (int u = 0; u < 4; ++u)
        glBindImageTexture(u, units[u], 0, GL_FALSE, 0, access[u], GL_RGBA32F);

    Vec3i groups = dispatchSize(size);
    glDispatchCompute(groups.x, groups.y, groups.z);
    // The barrier sits between the dispatch and the display's fetch of outImage below, so the
    // fetch sees what the dispatch stored.
    glMemoryBarrier(DispatchBarrierBits);

    // Clearing all four units afterwards stops them from holding these textures into later passes.
    for (int u = 0; u < 4; ++u)
        glBindImageTexture(u, 0, 0, GL_FALSE, 0, access[u], GL_RGBA32F);

    display->use();
    sendSampler(display, "inImage", GL_SAMPLER_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    // outImage goes on texture unit 0, the unit the sampler was just pointed at.
    glBindTexture(GL_TEXTURE_2D, outImage);
    uni::drawStrip(gl, display, uni::StripTexCoordsMirrored);
}

void BloomFilter::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
    else if (code == ActionCode_SaveTexture)
        saveTexture();
}

void BloomFilter::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void BloomFilter::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    controls.addToggle(&g_sceneAction, ActionCode_SaveTexture, "", "Save texture", true);
    if (g_selectedKnob == 8) {
        // Knob9's floats never reach the shader; its page edits the integer parameters.
        static const char* const s_formats[4] = {"Knob%u.x = %%d", "Knob%u.y = %%d", "Knob%u.z = %%d",
                                                 "Knob%u.w = %%d"};
        // Slider maxima per component: intKnob[1] reaches 120, while the others stop at 10.
        static const S32 s_max[4] = {10, 120, 10, 10};
        controls.beginSliderStack();
        for (int c = 0; c < 4; ++c)
            controls.addSlider(&intKnob[c], 0, s_max[c], false, "", "", sprintf(s_formats[c], 9u), 0.0f);
        controls.endSliderStack();
    } else {
        addKnobSliders(controls, knobs, knobRanges(KnobClass_BloomFilter));
    }
}

void BloomFilter::removeControls(Window&, CommonControls& controls)
{
    removeKnobControls(controls, knobs, true);
    // The integer sliders were added by address, so each is removed by that address, whichever
    // page was shown.
    for (S32& k : intKnob)
        controls.removeControl(&k);
}

bool BloomFilter::saveTexture() { return saveTexturePng(image, size, programName + ".png"); }

} // namespace FW
