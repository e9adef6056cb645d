#pragma once
// Uniform setters shared by the scenes: the location is looked up by name at each use and a
// name the program lacks (or a null program) is skipped, so a shader may leave out any
// input it does not read. The program must be current.
#include "platform/GLContext.hpp"

namespace FW {
namespace uni {

inline S32 loc(const GLContext::Program* p, const char* name) { return p ? p->getUniformLoc(name) : -1; }

inline void set1i(const GLContext::Program* p, const char* n, S32 v) { S32 l = loc(p, n); if (l != -1) glUniform1i(l, v); }
inline void set1ui(const GLContext::Program* p, const char* n, U32 v) { S32 l = loc(p, n); if (l != -1) glUniform1ui(l, v); }
inline void set1f(const GLContext::Program* p, const char* n, F32 v) { S32 l = loc(p, n); if (l != -1) glUniform1f(l, v); }
inline void set2f(const GLContext::Program* p, const char* n, const Vec2f& v) { S32 l = loc(p, n); if (l != -1) glUniform2f(l, v.x, v.y); }
inline void set2i(const GLContext::Program* p, const char* n, const Vec2i& v) { S32 l = loc(p, n); if (l != -1) glUniform2i(l, v.x, v.y); }
inline void set3f(const GLContext::Program* p, const char* n, const Vec3f& v) { S32 l = loc(p, n); if (l != -1) glUniform3f(l, v.x, v.y, v.z); }
inline void set4f(const GLContext::Program* p, const char* n, const Vec4f& v) { S32 l = loc(p, n); if (l != -1) glUniform4f(l, v.x, v.y, v.z, v.w); }
inline void set4i(const GLContext::Program* p, const char* n, S32 x, S32 y, S32 z, S32 w) { S32 l = loc(p, n); if (l != -1) glUniform4i(l, x, y, z, w); }
inline void setMat4(const GLContext::Program* p, const char* n, const Mat4f& m) { S32 l = loc(p, n); if (l != -1) glUniformMatrix4fv(l, 1, GL_FALSE, m.getPtr()); }

// Makes the program current; a null program unbinds any.
inline void use(GLContext::Program* p)
{
    if (p)
        p->use();
    else
        glUseProgram(0);
}

} // namespace uni
} // namespace FW
