#pragma once
// Setting a program's uniforms, the one way every scene, filter and toolkit pass does it:
//     p->use();
//     sendUniform1f(p, "time", t);
//     sendUniformMatrix4(p, "toScreen", mvp);
//     sendSampler(p, "inImage", GL_SAMPLER_2D, 0);   // the texture unit, with its declared type
// Each send looks the location up by name at each use and skips a name the program lacks
// (and a null program), so a shader may leave out any input it does not read. The program
// must be current. A misspelt name or a wrong type would be skipped silently too, so tests
// hand in a log that records every (program, name, GL type, count) sent and the program
// current at the time, and check each against the program's active uniforms
// (tests/test_uniform_sends.cpp). With no log set, a send costs one pointer test more than
// the bare lookup and glUniform call.
#include "platform/GLContext.hpp"
#include <string>
#include <vector>

namespace FW {

// The program a send goes to: a registered program or a bare GL program name. A null
// program, or 0, has no uniforms: the send is skipped.
struct UniformProgram {
    GLuint handle;
    UniformProgram(const GLContext::Program* p) : handle(p ? p->getHandle() : 0) {}
    UniformProgram(GLuint h) : handle(h) {}
};

struct UniformSend {
    GLuint program;      // GL name of the program the value was meant for (0: none)
    GLuint current;      // the program current at the send, which is the one GL sets
    std::string name;
    GLenum type;         // the GLSL type the call fits: GL_FLOAT, GL_INT, GL_FLOAT_VEC2, GL_SAMPLER_2D, ...
    S32 count;           // elements sent: 1, or the length of an array send
};

// Test hook: while set, every send below is appended to the log (null stops recording).
void setUniformLog(std::vector<UniformSend>* log);

void sendUniform1i(UniformProgram p, const char* name, S32 v);
void sendUniform1ui(UniformProgram p, const char* name, U32 v);
void sendUniform1f(UniformProgram p, const char* name, F32 v);
void sendUniform2f(UniformProgram p, const char* name, F32 x, F32 y);
void sendUniform2f(UniformProgram p, const char* name, const Vec2f& v);
void sendUniform2i(UniformProgram p, const char* name, S32 x, S32 y);
void sendUniform2i(UniformProgram p, const char* name, const Vec2i& v);
void sendUniform3f(UniformProgram p, const char* name, const Vec3f& v);
void sendUniform3i(UniformProgram p, const char* name, const Vec3i& v);
void sendUniform4f(UniformProgram p, const char* name, const Vec4f& v);
void sendUniform4i(UniformProgram p, const char* name, S32 x, S32 y, S32 z, S32 w);
// Column-major, untransposed (Mat4f's own order).
void sendUniformMatrix4(UniformProgram p, const char* name, const Mat4f& m);
// Arrays: `count` elements from the first ("name" or "name[0]").
void sendUniform1iv(UniformProgram p, const char* name, S32 count, const S32* v);
void sendUniform2fv(UniformProgram p, const char* name, S32 count, const Vec2f* v);
// A sampler: the texture unit, checked against the declared sampler type.
void sendSampler(UniformProgram p, const char* name, GLenum samplerType, S32 unit);
// A sampler set by a bindless texture handle (glUniformHandleui64ARB).
void sendSamplerHandle(UniformProgram p, const char* name, GLenum samplerType, GLuint64 handle);

// For a loop that sends one uniform many times (a value per submesh): the location, looked
// up once and logged as a send of `type`, for glUniform* calls while it is not -1.
GLint uniformLocation(UniformProgram p, const char* name, GLenum type);

} // namespace FW
