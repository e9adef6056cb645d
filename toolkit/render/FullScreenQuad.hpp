#pragma once
// The full-screen strip most passes draw: four vec4 corners (-1, -1, 0, 1) ... (1, 1, 0, 1)
// on attribute 0, drawn as a GL_TRIANGLE_STRIP of four vertices.
#include "platform/GL.hpp"

namespace FW {

void createFullScreenQuad(GLuint& vao, GLuint& vbo);
void drawFullScreenQuad(GLuint vao);

} // namespace FW
