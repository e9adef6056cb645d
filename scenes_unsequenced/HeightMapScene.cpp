/*
 * Draws a terrain by ray-marching a distance field over a height texture in one full-screen pass,
 * and on request turns it into triangles with a compute program and writes them as an OBJ file.
 * The constructor builds both programs and then loads the height image into heightTexture. Each
 * frame, setUniforms binds that texture to unit 0 and fills both programs' uniforms before the
 * strip is drawn. triangulate refills the single vertexBuffer and maps it back into a vector, and
 * onAction hands any non-empty result to writeTerrainObj.
 */
#include "scenes_unsequenced/HeightMapScene.hpp"
#include "platform/Image.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes_unsequenced/CameraBasis.hpp"
#include "scenes_unsequenced/FullScreenStrip.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace FW {

HeightMapScene::HeightMapScene(const std::string& sdfPath, const std::string& heightImagePath, GLContext* gl)
    : name(sdfPath), programName(sdfPath), triangulateProgramName(sdfPath + "_triangulate_cs")
{
    heightTexture = 0;
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    extent = Vec2f(500.0f, 500.0f);
    gridSize = Vec2i(400, 400);
    buildPrograms(gl);

    // Without its height image the terrain is not there to draw: stop with its name
    // before anything reads the missing image.
    std::unique_ptr<Image> img(importImage(String(heightImagePath)));
    if (!img) {
        const char* err = getError();
        FW::fail("HeightMapScene: cannot load the height image \"%s\"%s%s", heightImagePath.c_str(),
                 err ? ": " : "", err ? err : "");
    }
    heightTexture = img->createGLTexture(ImageFormat_Own, true);
    if (!heightTexture)
        FW::fail("HeightMapScene: cannot make a texture of the height image \"%s\"", heightImagePath.c_str());
}

void HeightMapScene::buildPrograms(GLContext* gl)
{
    // name, the SDF file, is the last shared source, so the ray-march program and the
    // triangulation program compile the same distance field.
    ShaderFiles shared{"shaders/raymarch/decl.glsl", "shaders/raymarch/noise.glsl", "shaders/raymarch/hg_sdf.glsl",
                       "shaders/raymarch/knobs.glsl", "shaders/raymarch/raymarch.glsl", name};
    ShaderFiles fragment = shared;
    fragment.push_back("shaders/raymarch/terrain_march_pixel.glsl");
    ShaderFiles triangulate = shared;
    triangulate.push_back("shaders/compute/heightmap_triangulate.glsl");
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(nullptr, programName, {"shaders/raymarch/quad.vertex"}, fragment),
        R::compute(nullptr, triangulateProgramName, triangulate)));
    // One buffer for the scene's life: its storage is given again at each triangulation,
    // so a rebuild needs no new name (a new one each time leaked the old).
    if (vertexBuffer == 0)
        glGenBuffers(1, &vertexBuffer);
}

void HeightMapScene::setTriangulateUniforms(GLContext* gl)
{
    // A missing compute program leaves these uniforms unset without a message; triangulate returns
    // no vertices in the same case.
    GLContext::Program* c = gl->getProgram(triangulateProgramName.c_str());
    if (!c)
        return;
    c->use();
    sendSampler(c, "terrainSampler", GL_SAMPLER_2D, 0);
    uploadKnobs(c, knobs);
    // One invocation per cell: the default 400 x 400 grid gives 160000.
    sendUniform1ui(c, "numThreads", (U32)(gridSize.x * gridSize.y));
    sendUniform2f(c, "planeStart", Vec2f(1.0f, 1.0f));
    // Cell size in world units: 500 / 400 = 1.25 on each axis, starting from (1, 1).
    sendUniform2f(c, "planeStep", Vec2f(extent.x / (F32)gridSize.x, extent.y / (F32)gridSize.y));
    // The row length, so the buffer index does not depend on the dispatch's rounding.
    sendUniform2i(c, "gridSize", gridSize);
}

void HeightMapScene::setUniforms(Window& window, CameraControls& camera)
{
    GLContext* gl = window.getGL();
    // Without the ray-march program its uniforms are skipped, but the height texture is still
    // bound and the triangulation uniforms are still set.
    GLContext::Program* p = gl->getProgram(programName.c_str());
    if (p) {
        p->use();
        sendUniform2f(p, "windowSize", window.getSize().toFloat());
        sendUniform3f(p, "center", camera.m_position);
        Vec3f h, v;
        uni::cameraBasis(camera.m_forward, camera.m_up, h, v);
        sendUniform3f(p, "horizontal", h);
        sendUniform3f(p, "vertical", v);
        sendUniform3f(p, "direction", camera.m_forward);
        uploadKnobs(p, knobs);
        sendSampler(p, "terrainSampler", GL_SAMPLER_2D, 0);
    }
    // Unit 0 serves both programs, whose terrainSampler is pointed there.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, heightTexture);
    GLContext::checkErrors();
    setTriangulateUniforms(gl);
    GLContext::checkErrors();
}

void HeightMapScene::render(Window& window, CameraControls& camera)
{
    GLContext* gl = window.getGL();
    GLContext::Program* p = gl->getProgram(programName.c_str());
    if (!p)
        FW::fail("HeightMapScene: program \"%s\" is not built", programName.c_str());
    setUniforms(window, camera);
    // The program is made current again because setUniforms ends by making the triangulation
    // program current.
    p->use();
    // The mirrored coordinates put t = 1 at the bottom of the screen (y = -1) and t = 0 at the
    // top.
    uni::drawStrip(gl, p, uni::StripTexCoordsMirrored);
}

std::vector<TerrainVertex> HeightMapScene::triangulate(GLContext* gl)
{
    std::vector<TerrainVertex> vertices;
    GLContext::Program* c = gl->getProgram(triangulateProgramName.c_str());
    if (!c || gridSize.x <= 0 || gridSize.y <= 0)
        return vertices;
    // The frame sets these too, but a triangulation before the first frame must not run
    // on uniforms that were never set.
    setTriangulateUniforms(gl);
    c->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, heightTexture);

    // Six vertices per cell, computed in 64 bits so a large grid does not wrap an int: 400 * 400 *
    // 6 = 960000 vertices, or 30720000 bytes at 32 bytes each.
    const S64 n = (S64)gridSize.y * gridSize.x * 6;
    const GLsizeiptr bytes = (GLsizeiptr)(n * (S64)sizeof(TerrainVertex));
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, vertexBuffer);
    // The storage is given anew with no contents, sized to the current grid; the shader writes it
    // through storage binding 1.
    glBufferData(GL_SHADER_STORAGE_BUFFER, bytes, nullptr, GL_DYNAMIC_COPY);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, vertexBuffer);
    // One group per eight cells along each axis, rounded up: 400 cells give 50 groups, and 401
    // would give 51.
    glDispatchCompute((GLuint)std::ceil(gridSize.x * 0.125f), (GLuint)std::ceil(gridSize.y * 0.125f), 1);
    // The buffer is read next through a mapping.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);

    glBindBuffer(GL_SHADER_STORAGE_BUFFER, vertexBuffer);
    const void* mapped = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    if (!mapped) {
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        FW::printf("Triangulate: the terrain buffer could not be mapped; nothing written\n");
        return vertices;
    }
    vertices.resize((size_t)n);
    std::memcpy(vertices.data(), mapped, (size_t)bytes);
    // GL returns false when the store was corrupted while mapped, so the copy already taken is
    // thrown away.
    bool intact = glUnmapBuffer(GL_SHADER_STORAGE_BUFFER) == GL_TRUE;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    if (!intact) {
        FW::printf("Triangulate: the terrain buffer was lost while mapped; nothing written\n");
        vertices.clear();
    }
    return vertices;
}

bool HeightMapScene::writeTerrainObj(const std::vector<TerrainVertex>& vertices, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        FW::printf("Triangulate: cannot open %s for writing\n", path.c_str());
        return false;
    }
    // %g is the stream's default notation: up to six significant digits.
    for (const TerrainVertex& v : vertices)
        std::fprintf(f, "v %g %g %g\n", v.position.x, v.position.y, v.position.z);
    for (const TerrainVertex& v : vertices)
        std::fprintf(f, "vn %g %g %g\n", v.normal.x, v.normal.y, v.normal.z);
    // Faces take the vertices three at a time with 1-based indices: face 0 is f 1//1 2//2 3//3 and
    // face 1 is f 4//4 5//5 6//6; a leftover one or two vertices get v and vn lines but no face.
    size_t faces = vertices.size() / 3;
    for (size_t k = 0; k < faces; ++k) {
        unsigned long a = (unsigned long)(3 * k + 1);
        std::fprintf(f, "f %lu//%lu %lu//%lu %lu//%lu\n", a, a, a + 1, a + 1, a + 2, a + 2);
    }
    // An error in any earlier write and a failing close, which flushes the last buffered lines,
    // both count as failure.
    bool ok = !std::ferror(f);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        FW::printf("Triangulate: writing %s failed\n", path.c_str());
    return ok;
}

void HeightMapScene::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_ReloadShaders) {
        buildPrograms(window.getGL());
    } else if (code == ActionCode_Triangulate) {
        // An empty result, from any failure in triangulate, writes nothing and leaves any existing
        // file at objPath as it was.
        std::vector<TerrainVertex> v = triangulate(window.getGL());
        if (!v.empty())
            writeTerrainObj(v, objPath);
    }
}

void HeightMapScene::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void HeightMapScene::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    controls.addSeparator();
    // The toggle is tied to g_sceneAction with ActionCode_Triangulate, the code that onAction
    // answers by triangulating and writing objPath.
    controls.addToggle(&g_sceneAction, ActionCode_Triangulate, "", "Triangulate ", true);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_HeightMapScene));
}

void HeightMapScene::removeControls(Window&, CommonControls& controls) { removeKnobControls(controls, knobs, true); }

} // namespace FW
