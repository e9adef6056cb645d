/*
 * Attaches a GL buffer to a unit as an RGBA32F buffer texture. The texture name is made on the
 * first bind and zeroed on release, so binding after a release creates a new one.
 */
#include "toolkit/render/BufferTexture.hpp"

namespace FW {

void bindBufferTexture(GLuint& texture, GLuint unit, GLuint buffer)
{
    if (!texture)
        glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
    // Unit 0 is made active again, so later plain glBindTexture calls do not disturb the
    // buffer-texture unit.
    glActiveTexture(GL_TEXTURE0);
}

void unbindBufferTexture(GLuint unit)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
}

void releaseBufferTexture(GLuint& texture)
{
    if (texture)
        glDeleteTextures(1, &texture);
    texture = 0;
}

} // namespace FW
