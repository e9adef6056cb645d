#pragma once
// Uniform setters of the frame pipeline: look the location up by name at each use and skip
// a name the program lacks. A misspelt name would therefore be skipped silently; tests
// hand in a log that records every (program, name, GL type) the code sends so they can
// check each against the program's active uniforms.
#include "platform/GLContext.hpp"
#include <string>
#include <vector>

namespace FW {

struct UniformSend {
    GLuint program;      // GL name of the program the value was meant for
    std::string name;
    GLenum type;         // the GLSL type the call fits: GL_FLOAT, GL_INT, GL_FLOAT_VEC2, GL_SAMPLER_2D, ...
};

// Test hook: while set, every send below is appended to the log (null stops recording).
void setUniformLog(std::vector<UniformSend>* log);

void sendUniform1i(const GLContext::Program* prog, const char* name, S32 v);
void sendUniform1f(const GLContext::Program* prog, const char* name, F32 v);
void sendUniform2f(const GLContext::Program* prog, const char* name, F32 x, F32 y);
void sendUniform2i(const GLContext::Program* prog, const char* name, S32 x, S32 y);
void sendUniform4f(const GLContext::Program* prog, const char* name, const Vec4f& v);
// A sampler: the texture unit, checked against the declared sampler type.
void sendSampler(const GLContext::Program* prog, const char* name, GLenum samplerType, S32 unit);

} // namespace FW
