#pragma once
// The common uniform setters of the scenes. (Loading what a scene cannot draw without is in
// toolkit/render/RequiredAssets.hpp.)
#include "platform/Math.hpp"
#include "platform/GLContext.hpp"

namespace FW {

// Looked up by name at each use, a name the program lacks is skipped.
void sendUniform3f(const GLContext::Program* prog, const char* name, const Vec3f& v);
void sendUniformMatrix(const GLContext::Program* prog, const char* name, const Mat4f& m);

} // namespace FW
