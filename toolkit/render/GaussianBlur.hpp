#pragma once
// Separable Gaussian blur of one texture size: a horizontal pass into a private temporary
// texture, then a vertical pass into the output; more passes blur the output again.
#include "platform/GLContext.hpp"
#include <string>

namespace FW {

class GaussianBlur {
public:
    // Takes the temporary texture from g_texturePool and (re)builds "gaus_blur_1_pass".
    GaussianBlur(GLContext* gl, Vec2i size);

    // Blurs in into out (both of size); in is read by the first pass only and never
    // written; out must differ from in. Leaves framebuffer 0 bound and the viewport at size.
    void apply(GLContext* gl, GLuint in, GLuint out, S32 passes);

    std::string programName;   // "gaus_blur_1_pass", shared by every instance
    Vec2i size;
    GLuint framebuffer;        // no depth attachment
    GLuint tempTexture;        // RGBA32F, size
};

} // namespace FW
