#pragma once
// The full-screen strip most passes draw: four vec4 corners (-1, -1, 0, 1) ... (1, 1, 0, 1)
// on attribute 0, drawn as a GL_TRIANGLE_STRIP of four vertices.
#include "platform/GL.hpp"

namespace FW {

void createFullScreenQuad(GLuint& vao, GLuint& vbo);
void drawFullScreenQuad(GLuint vao);

} // namespace FW

namespace FW {

// The other full-screen quad: two triangles of 2D corners (-1, -1) ... (-1, 1) on
// attribute 0, built once per process on first use (while the stored array is 0) and kept.
void getFullscreenQuad(GLuint& vao, GLuint& vbo);
// Draws those six vertices with the caller's current program and leaves attribute 0 off.
void drawFullscreenQuad(GLuint vao, GLuint vbo);

} // namespace FW
