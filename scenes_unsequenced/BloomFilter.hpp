#pragma once
// Compute bloom with the scene interface: one dispatch over four image units thresholds
// readImage, blurs the bright parts and writes the bright pass (writeImage), the glow
// (image, the constructor's texture) and source plus glow (outImage), which a display
// pass then shows in whatever framebuffer the caller has bound. All four are RGBA32F
// textures the owner creates; it sets readImage, writeImage and outImage itself.
#include "runtime/Scene.hpp"
#include <string>

namespace FW {

class BloomFilter : public Scene {
public:
    // Image stores are read next by the display's texture fetch, by image loads of the
    // next dispatch and by the dump's read-back.
    static const GLbitfield DispatchBarrierBits = GL_SHADER_STORAGE_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                                                  GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT;

    BloomFilter(GLContext* gl, Vec2i size, GLuint texture);
    ~BloomFilter() override {}

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: one for each of the names below
    // (programName and displayProgramName).
    static const S32 ProgramRowCount = 2;
    void buildPrograms(GLContext* gl);
    void setKnobUniforms(Window& window);
    // Writes image as bloom_filter.png, bottom row first.
    bool saveTexture();
    // Work groups of 16 x 16 covering size.
    static Vec3i dispatchSize(Vec2i size);

    std::string programName;          // "bloom_filter"
    std::string displayProgramName;   // "display_image"
    Vec2i size;
    GLuint image;                     // unit 1, read and write
    GLuint outImage = 0;              // unit 3, write only; shown by the display pass
    GLuint writeImage = 0;            // unit 2, write only
    GLuint readImage = 0;             // unit 0, read only
    S32 intKnob[4];                   // (3, 3, 0, 0): radius, sigma in half texels, unused, unused
    Vec4f knobs[10];
};

} // namespace FW
