/*
 * Builds and draws two full-screen quads. One is a four-vertex vec4 strip whose VAO keeps
 * attribute 0 enabled. The other is a six-vertex 2D triangle list that is created once and cached
 * in file-static names; its draw call enables attribute 0 only for the duration of the draw.
 */
#include "toolkit/render/FullScreenQuad.hpp"

namespace FW {

void createFullScreenQuad(GLuint& vao, GLuint& vbo)
{
    // The order (-1,-1), (1,-1), (-1,1), (1,1) makes the strip's two triangles cover all of clip
    // space.
    static const GLfloat corners[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void drawFullScreenQuad(GLuint vao)
{
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

} // namespace FW

namespace FW {

namespace {
GLuint s_quadVao = 0;
GLuint s_quadVbo = 0;
} // namespace

void getFullscreenQuad(GLuint& vao, GLuint& vbo)
{
    // Zero marks the quad as not yet built, and both names are created together on this call.
    if (s_quadVao == 0) {
        static const GLfloat corners[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenVertexArrays(1, &s_quadVao);
        glBindVertexArray(s_quadVao);
        glGenBuffers(1, &s_quadVbo);
        glBindBuffer(GL_ARRAY_BUFFER, s_quadVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        // Attribute 0 is described but not enabled in this VAO, which is why drawFullscreenQuad
        // enables it around its draw.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
    }
    vao = s_quadVao;
    vbo = s_quadVbo;
}

void drawFullscreenQuad(GLuint vao, GLuint vbo)
{
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    // Six vertices form the two triangles (-1,-1)(1,-1)(1,1) and (-1,-1)(1,1)(-1,1).
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

} // namespace FW
