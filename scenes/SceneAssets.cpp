#include "scenes/SceneAssets.hpp"
#include "platform/GLContext.hpp"

namespace FW {

void sendUniform3f(const GLContext::Program* prog, const char* name, const Vec3f& v)
{
    S32 loc = prog ? prog->getUniformLoc(name) : -1;
    if (loc != -1)
        glUniform3f(loc, v.x, v.y, v.z);
}

void sendUniformMatrix(const GLContext::Program* prog, const char* name, const Mat4f& m)
{
    S32 loc = prog ? prog->getUniformLoc(name) : -1;
    if (loc != -1)
        glUniformMatrix4fv(loc, 1, GL_FALSE, m.getPtr());
}

} // namespace FW
