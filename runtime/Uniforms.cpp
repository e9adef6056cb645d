/*
 * Sends uniform values to a GL program by name: each sender looks up the location through locate
 * and skips the GL call when it gets -1, which a zero program handle or a name the program lacks
 * gives. While a log vector is set, every lookup first appends a record of the requested program,
 * the currently bound program, the name, the GL type and the element count. The glUniform* calls
 * act on the program currently in use, so p should be the bound one.
 */
#include "runtime/Uniforms.hpp"
#include "platform/Bindless.hpp"

namespace FW {

// Not owned; the caller keeps the vector alive until it passes null again.
static std::vector<UniformSend>* s_log = nullptr;

void setUniformLog(std::vector<UniformSend>* log) { s_log = log; }

// The record is appended before the lookup, so names the program lacks are logged too; the
// current-program query runs only while logging.
static GLint locate(UniformProgram p, const char* name, GLenum type, S32 count = 1)
{
    if (s_log) {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        s_log->push_back(UniformSend{p.handle, (GLuint)current, name, type, count});
    }
    return p.handle ? glGetUniformLocation(p.handle, name) : -1;
}

void sendUniform1i(UniformProgram p, const char* name, S32 v)
{
    GLint loc = locate(p, name, GL_INT);
    if (loc != -1)
        glUniform1i(loc, v);
}

void sendUniform1ui(UniformProgram p, const char* name, U32 v)
{
    GLint loc = locate(p, name, GL_UNSIGNED_INT);
    if (loc != -1)
        glUniform1ui(loc, v);
}

void sendUniform1f(UniformProgram p, const char* name, F32 v)
{
    GLint loc = locate(p, name, GL_FLOAT);
    if (loc != -1)
        glUniform1f(loc, v);
}

void sendUniform2f(UniformProgram p, const char* name, F32 x, F32 y)
{
    GLint loc = locate(p, name, GL_FLOAT_VEC2);
    if (loc != -1)
        glUniform2f(loc, x, y);
}

void sendUniform2f(UniformProgram p, const char* name, const Vec2f& v) { sendUniform2f(p, name, v.x, v.y); }

void sendUniform2i(UniformProgram p, const char* name, S32 x, S32 y)
{
    GLint loc = locate(p, name, GL_INT_VEC2);
    if (loc != -1)
        glUniform2i(loc, x, y);
}

void sendUniform2i(UniformProgram p, const char* name, const Vec2i& v) { sendUniform2i(p, name, v.x, v.y); }

void sendUniform3f(UniformProgram p, const char* name, const Vec3f& v)
{
    GLint loc = locate(p, name, GL_FLOAT_VEC3);
    if (loc != -1)
        glUniform3f(loc, v.x, v.y, v.z);
}

void sendUniform3i(UniformProgram p, const char* name, const Vec3i& v)
{
    GLint loc = locate(p, name, GL_INT_VEC3);
    if (loc != -1)
        glUniform3i(loc, v.x, v.y, v.z);
}

void sendUniform4f(UniformProgram p, const char* name, const Vec4f& v)
{
    GLint loc = locate(p, name, GL_FLOAT_VEC4);
    if (loc != -1)
        glUniform4f(loc, v.x, v.y, v.z, v.w);
}

void sendUniform4i(UniformProgram p, const char* name, S32 x, S32 y, S32 z, S32 w)
{
    GLint loc = locate(p, name, GL_INT_VEC4);
    if (loc != -1)
        glUniform4i(loc, x, y, z, w);
}

void sendUniformMatrix4(UniformProgram p, const char* name, const Mat4f& m)
{
    GLint loc = locate(p, name, GL_FLOAT_MAT4);
    if (loc != -1)
        glUniformMatrix4fv(loc, 1, GL_FALSE, m.getPtr());
}

void sendUniform1iv(UniformProgram p, const char* name, S32 count, const S32* v)
{
    // count is the array length, e.g. 4 for an int[4] uniform; it is logged and handed to GL as
    // given.
    GLint loc = locate(p, name, GL_INT, count);
    if (loc != -1)
        glUniform1iv(loc, (GLsizei)count, v);
}

void sendUniform2fv(UniformProgram p, const char* name, S32 count, const Vec2f* v)
{
    GLint loc = locate(p, name, GL_FLOAT_VEC2, count);
    // Reads count pairs starting at v->x, so the Vec2f elements must lie back to back as two
    // floats each.
    if (loc != -1)
        glUniform2fv(loc, (GLsizei)count, &v->x);
}

void sendSampler(UniformProgram p, const char* name, GLenum samplerType, S32 unit)
{
    // Sets the texture unit number, not a texture; the sampler type only goes into the log record.
    GLint loc = locate(p, name, samplerType);
    if (loc != -1)
        glUniform1i(loc, unit);
}

void sendSamplerHandle(UniformProgram p, const char* name, GLenum samplerType, GLuint64 handle)
{
    // Sets a bindless texture handle rather than a unit number.
    GLint loc = locate(p, name, samplerType);
    if (loc != -1)
        glUniformHandleui64ARB(loc, handle);
}

// Logs like any sender, so raw lookups show up in the record too.
GLint uniformLocation(UniformProgram p, const char* name, GLenum type) { return locate(p, name, type); }

} // namespace FW
