/*
 * Builds three programs from the scene's field file: the full-screen sphere tracer and the two
 * compute stages of the volume march, whose file lists differ only in the last file. Each render
 * first lets every set procedural texture draw into its own target. setUniforms then binds the
 * camera basis, the knobs and the volume box, the two fixed textures on units 0 and 1, and the
 * present procedural textures on the units from 2 up, and the strip is drawn. "March " runs
 * marchVolume and writes the triangles unless it failed; vertexBuffer and countBuffer are made
 * here for that march.
 */
#include "scenes_unsequenced/RayMarchScene.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "scenes_unsequenced/CameraBasis.hpp"
#include "scenes_unsequenced/FullScreenStrip.hpp"
#include "toolkit/render/ProgramTable.hpp"

namespace FW {

RayMarchScene::RayMarchScene(const std::string& n, GLContext* gl)
    : name(n), raymarchProgramName(n + "_raymarch"), marchProgramName(n + "_tetrahedra_cs"),
      normalProgramName(n + "_tetrahedra_normal_cs"), procTex{}
{
    // Default knob values for the field; knobs 5 to 9 start at zero.
    knobs[0] = Vec4f(1.0f);
    knobs[1] = Vec4f(0.5f);
    knobs[2] = Vec4f(0.0f, -1.0f, 0.0f, 0.0f);
    knobs[3] = Vec4f(0.5f);
    knobs[4] = Vec4f(0.2f);
    for (int k = 5; k < 10; ++k)
        knobs[k] = Vec4f(0.0f);
    showVolumeSliders = false;
    // Default march box: 191 cubes of 0.087 span 16.617 along x, from -10.2 to about 6.42.
    volumeStart = Vec3f(-10.2f, -6.849f, -6.62f);
    cubeLength = 0.087f;
    volumeSize = Vec3i(191, 241, 145);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &countBuffer);
    buildPrograms(gl);
    // All slots start empty; setUniforms and render skip null entries until the owner fills them.
    clearTextureSlots();
}

void RayMarchScene::buildPrograms(GLContext* gl)
{
    // The fragment stage takes the field before raymarch.glsl, the compute stages after
    // it; the prototypes in raymarch.glsl make both orders build.
    ShaderFiles march{"shaders/raymarch/decl.glsl", "shaders/raymarch/hg_sdf.glsl", "shaders/raymarch/knobs.glsl",
                      "shaders/raymarch/raymarch.glsl", "shaders/raymarch/noise.glsl", name,
                      "shaders/common/marched_vertex.glsl"};
    // Copied before either list is extended, so each compute program gets exactly one of the two
    // march files.
    ShaderFiles normals = march;
    march.push_back("shaders/compute/tetrahedra_march.glsl");
    normals.push_back("shaders/compute/tetrahedra_march_normals.glsl");
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(nullptr, raymarchProgramName, {"shaders/raymarch/quad.vertex"},
                          {"shaders/raymarch/decl.glsl", "shaders/raymarch/hg_sdf.glsl", "shaders/raymarch/knobs.glsl",
                           "shaders/raymarch/noise.glsl", name, "shaders/raymarch/raymarch.glsl",
                           "shaders/raymarch/test.pixel"}),
        R::compute(nullptr, marchProgramName, march), R::compute(nullptr, normalProgramName, normals)));
}

void RayMarchScene::clearTextureSlots()
{
    hullTexture = 0;
    brokenGlassTexture = 0;
    for (ProceduralTextureScene*& p : procTex)
        p = nullptr;
}

void RayMarchScene::setUniforms(Window& window, CameraControls& camera)
{
    GLContext::Program* p = window.getGL()->getProgram(raymarchProgramName.c_str());
    if (!p)
        return;
    p->use();
    Vec2i size = window.getSize();
    sendUniform2f(p, "windowSize", size.toFloat());
    sendUniform3f(p, "center", camera.m_position);
    Vec3f h, v;
    uni::cameraBasis(camera.m_forward, camera.m_up, h, v);
    sendUniform3f(p, "horizontal", h);
    sendUniform3f(p, "vertical", v);
    sendUniform3f(p, "direction", camera.m_forward);
    uploadKnobs(p, knobs);
    // The w of volumeStart carries the cube length; volumeSize is sent as a world extent, with w
    // set to 1 only while the sliders are shown.
    sendUniform4f(p, "volumeStart", Vec4f(volumeStart, cubeLength));
    sendUniform4f(p, "volumeSize", Vec4f(volumeSize.toFloat() * cubeLength, showVolumeSliders ? 1.0f : 0.0f));

    sendSampler(p, "hullSampler", GL_SAMPLER_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hullTexture);
    sendSampler(p, "brokenGlass", GL_SAMPLER_2D, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, brokenGlassTexture);

    // Units stay dense over the entries present while the names keep the slot index; the
    // mask tells the pass which slots hold a texture (an unset sampler reads unit 0).
    S32 unit = 2, present = 0;
    // Example: with only procTex[1] and procTex[4] set, [1] goes on unit 2, [4] on unit 3, and the
    // mask is 0b10010 = 18.
    for (U32 i = 0; i < 10; ++i) {
        if (!procTex[i])
            continue;
        // The uniform name keeps the slot index even when earlier slots are empty.
        sendSampler(p, sprintf("procTex[%u]", i).getPtr(), GL_SAMPLER_2D, unit);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, procTex[i]->targetTexture);
        ++unit;
        present |= 1 << i;
    }
    sendUniform1i(p, "procTexMask", present);
    GLContext::checkErrors();
}

void RayMarchScene::render(Window& window, CameraControls& camera)
{
    GLContext* gl = window.getGL();
    // Each procedural texture hands the caller's framebuffer and viewport back, so the
    // pass below draws where the owner asked.
    for (ProceduralTextureScene* t : procTex)
        if (t)
            t->renderToTexture(window, camera);

    // A missing program is fatal here, whereas setUniforms just returns.
    GLContext::Program* p = gl->getProgram(raymarchProgramName.c_str());
    if (!p)
        FW::fail("RayMarchScene: program \"%s\" is not built", raymarchProgramName.c_str());
    // Called after the procedural textures have drawn, since their passes switch programs.
    setUniforms(window, camera);
    p->use();
    uni::drawStrip(gl, p, uni::StripTexCoordsMirrored);
}

bool RayMarchScene::exportVolume(GLContext* gl)
{
    std::vector<MarchedVertex> vertices = marchVolume(gl);
    // An empty vertex list alone cannot tell a failure from a box with no surface; the flag can,
    // and on failure no file is written.
    if (lastMarchFailed) {
        FW::printf("March: %s not written\n", objPath.c_str());
        return false;
    }
    return writeMarchedObj(vertices, objPath);
}

void RayMarchScene::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_MarchVolume)
        exportVolume(window.getGL());
    else if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
}

void RayMarchScene::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void RayMarchScene::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    controls.addSeparator();
    // Toggling marks the UI dirty; the volume sliders below are added only while this flag is set.
    controls.addToggle(&showVolumeSliders, "", "Show volume sliders", &g_uiDirty);
    controls.addToggle(&g_sceneAction, ActionCode_MarchVolume, "", "March ", true);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_RayMarchScene));
    if (showVolumeSliders) {
        controls.beginSliderStack();
        controls.addSlider(&volumeStart.x, -30.0f, 30.0f, false, "", "", "Vol.x = %f", 0.25f);
        controls.addSlider(&volumeStart.y, -30.0f, 30.0f, false, "", "", "Vol.y = %f", 0.25f);
        controls.addSlider(&volumeStart.z, -30.0f, 30.0f, false, "", "", "Vol.z = %f", 0.25f);
        controls.addSlider(&cubeLength, 0.0f, 1.0f, false, "", "", "Cube length = %f", 0.25f);
        controls.endSliderStack();
        controls.beginSliderStack();
        // Integer sliders, 0 to 500 cubes on each axis.
        controls.addSlider(&volumeSize.x, 0, 500, false, "", "", "Vol size.x = %d", 0.0f);
        controls.addSlider(&volumeSize.y, 0, 500, false, "", "", "Vol size.y = %d", 0.0f);
        controls.addSlider(&volumeSize.z, 0, 500, false, "", "", "Vol size.z = %d", 0.0f);
        controls.endSliderStack();
    }
}

void RayMarchScene::removeControls(Window&, CommonControls& controls)
{
    // Every volume slider is removed whether or not it was added, since updateControls adds them
    // only while showVolumeSliders is set.
    removeKnobControls(controls, knobs, true);
    controls.removeControl(&volumeStart.x);
    controls.removeControl(&volumeStart.y);
    controls.removeControl(&volumeStart.z);
    controls.removeControl(&cubeLength);
    controls.removeControl(&volumeSize.x);
    controls.removeControl(&volumeSize.y);
    controls.removeControl(&volumeSize.z);
    controls.removeControl(&showVolumeSliders);
}

} // namespace FW
