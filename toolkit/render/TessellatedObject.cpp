/*
 * Builds a tessellation program from the object's four stage files, placing the raymarch
 * declaration, noise and knob files ahead of the evaluation stage, and registers it under the
 * object's name. Each draw looks the program up again and sends time, camera matrices,
 * displacement and camera position. It then names the four G-buffer outputs and draws the mesh as
 * patches.
 */
#include "toolkit/render/TessellatedObject.hpp"
#include "runtime/Globals.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include "toolkit/render/ProgramLoader.hpp"

namespace FW {

TessellatedObject::TessellatedObject(GLContext* gl, MeshBase* m, const std::string& vertex,
                                     const std::string& tessControl, const std::string& tessEvaluation,
                                     const std::string& fragment, const std::string& programName)
    : name(programName), vertexFile(vertex), tessControlFile(tessControl), tessEvaluationFile(tessEvaluation),
      fragmentFile(fragment), mesh(m)
{
    if (!mesh)
        fail("TessellatedObject \"%s\" needs a mesh to draw", name.c_str());
    buildPrograms(gl);
}

void TessellatedObject::buildPrograms(GLContext* gl)
{
    // Only the evaluation stage gets the shared files, in this order, since that is the stage that
    // displaces the refined surface.
    loadTessellationProgram(gl, ShaderFiles{vertexFile}, ShaderFiles{tessControlFile},
                            ShaderFiles{"shaders/raymarch/decl.glsl", "shaders/raymarch/noise.glsl",
                                        "shaders/raymarch/knobs.glsl", tessEvaluationFile},
                            ShaderFiles{fragmentFile}, name);
    GLContext::checkErrors();
}

void TessellatedObject::draw(Window& window, CameraControls& camera, const Mat4f& toWorld)
{
    draw(window.getGL(), camera, toWorld);
}

void TessellatedObject::draw(GLContext* gl, const CameraControls& camera, const Mat4f& toWorld)
{
    // The program is looked up by name at every draw, so one rebuilt under the same name is picked
    // up; with none registered, nothing is drawn.
    GLContext::Program* prog = gl->getProgram(name);
    if (!prog)
        return;
    prog->use();
    Mat4f V = camera.getWorldToCamera();
    Mat4f P = Mat4f::perspective(camera.m_fov, camera.m_near, camera.m_far, camera.m_aspectRatio);
    // toScreen leaves out the model transform, which is sent on its own as toWorld.
    Mat4f S = P * V;
    // The inverse transpose keeps normals perpendicular to their surfaces when V scales unevenly.
    Mat4f normalToCamera = V.inverted().transposed();
    sendUniform1f(prog, "time", g_timer.getElapsed());
    sendUniformMatrix4(prog, "toCamera", V);
    sendUniformMatrix4(prog, "toWorld", toWorld);
    sendUniformMatrix4(prog, "toScreen", S);
    sendUniformMatrix4(prog, "normalToCamera", normalToCamera);
    sendUniform3f(prog, "dispUniform", displacement);
    sendUniform3f(prog, "cameraPos", camera.m_position);
    GLuint h = prog->getHandle();
    glBindFragDataLocation(h, 0, "diffuse");
    glBindFragDataLocation(h, 1, "normal");
    glBindFragDataLocation(h, 2, "position");
    glBindFragDataLocation(h, 3, "depth");
    drawMeshPatches(gl, mesh, prog, 3);
}

} // namespace FW
