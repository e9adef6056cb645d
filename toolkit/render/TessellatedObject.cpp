#include "toolkit/render/TessellatedObject.hpp"
#include "runtime/Globals.hpp"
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
    GLContext::Program* prog = gl->getProgram(name);
    if (!prog)
        return;
    prog->use();
    Mat4f V = camera.getWorldToCamera();
    Mat4f P = Mat4f::perspective(camera.m_fov, camera.m_near, camera.m_far, camera.m_aspectRatio);
    Mat4f S = P * V;
    Mat4f normalToCamera = V.inverted().transposed();
    S32 loc;
    if ((loc = prog->getUniformLoc("time")) >= 0)
        glUniform1f(loc, g_timer.getElapsed());
    if ((loc = prog->getUniformLoc("toCamera")) >= 0)
        glUniformMatrix4fv(loc, 1, GL_FALSE, V.getPtr());
    if ((loc = prog->getUniformLoc("toWorld")) >= 0)
        glUniformMatrix4fv(loc, 1, GL_FALSE, toWorld.getPtr());
    if ((loc = prog->getUniformLoc("toScreen")) >= 0)
        glUniformMatrix4fv(loc, 1, GL_FALSE, S.getPtr());
    if ((loc = prog->getUniformLoc("normalToCamera")) >= 0)
        glUniformMatrix4fv(loc, 1, GL_FALSE, normalToCamera.getPtr());
    if ((loc = prog->getUniformLoc("dispUniform")) >= 0)
        glUniform3f(loc, displacement.x, displacement.y, displacement.z);
    if ((loc = prog->getUniformLoc("cameraPos")) >= 0)
        glUniform3f(loc, camera.m_position.x, camera.m_position.y, camera.m_position.z);
    GLuint h = prog->getHandle();
    glBindFragDataLocation(h, 0, "diffuse");
    glBindFragDataLocation(h, 1, "normal");
    glBindFragDataLocation(h, 2, "position");
    glBindFragDataLocation(h, 3, "depth");
    drawMeshPatches(gl, mesh, prog, 3);
}

} // namespace FW
