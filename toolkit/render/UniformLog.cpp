/*
 * Sends uniforms by name through one lookup, locate, which first appends the program handle, name
 * and GL type to the vector given to setUniformLog, if any, then returns the location; each setter
 * skips its GL call when that is -1.
 */
#include "toolkit/render/UniformLog.hpp"

namespace FW {

static std::vector<UniformSend>* s_log = nullptr;

void setUniformLog(std::vector<UniformSend>* log) { s_log = log; }

static S32 locate(const GLContext::Program* prog, const char* name, GLenum type)
{
    // Recorded before the lookup, so a name the program lacks still shows up in the log.
    if (s_log)
        s_log->push_back(UniformSend{prog->getHandle(), name, type});
    return prog->getUniformLoc(name);
}

void sendUniform1i(const GLContext::Program* prog, const char* name, S32 v)
{
    S32 loc = locate(prog, name, GL_INT);
    if (loc != -1)
        glUniform1i(loc, v);
}

void sendUniform1f(const GLContext::Program* prog, const char* name, F32 v)
{
    S32 loc = locate(prog, name, GL_FLOAT);
    if (loc != -1)
        glUniform1f(loc, v);
}

void sendUniform2f(const GLContext::Program* prog, const char* name, F32 x, F32 y)
{
    S32 loc = locate(prog, name, GL_FLOAT_VEC2);
    if (loc != -1)
        glUniform2f(loc, x, y);
}

void sendUniform2i(const GLContext::Program* prog, const char* name, S32 x, S32 y)
{
    S32 loc = locate(prog, name, GL_INT_VEC2);
    if (loc != -1)
        glUniform2i(loc, x, y);
}

void sendUniform4f(const GLContext::Program* prog, const char* name, const Vec4f& v)
{
    S32 loc = locate(prog, name, GL_FLOAT_VEC4);
    if (loc != -1)
        glUniform4f(loc, v.x, v.y, v.z, v.w);
}

void sendSampler(const GLContext::Program* prog, const char* name, GLenum samplerType, S32 unit)
{
    // The value sent is the texture unit number; samplerType only goes into the log.
    S32 loc = locate(prog, name, samplerType);
    if (loc != -1)
        glUniform1i(loc, unit);
}

} // namespace FW
