/*
 * Checks that the texture exists and has the expected size, then reads level 0 as RGBA bytes under
 * pack state set for tight rows. It restores that state and hands the image to the PNG writer.
 */
#include "toolkit/render/TextureDump.hpp"
#include "platform/Image.hpp"

namespace FW {

bool saveTexturePng(GLuint texture, Vec2i expectedSize, const std::string& path)
{
    if (texture == 0) {
        FW::printf("Save texture: no texture is set; %s not written\n", path.c_str());
        return false;
    }

    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // A 1280 x 720 texture asked for at 640 x 360 is refused here, before an image of the
    // texture's own size is allocated.
    if (w <= 0 || h <= 0 || w != expectedSize.x || h != expectedSize.y) {
        glBindTexture(GL_TEXTURE_2D, 0);
        FW::printf("Save texture: the texture is %d x %d, not %d x %d; %s not written\n", (int)w, (int)h,
                   (int)expectedSize.x, (int)expectedSize.y, path.c_str());
        return false;
    }

    Image img(Vec2i(w, h), ImageFormat_R8G8B8A8);

    // Tightly packed rows straight into our memory: a pack buffer or a padded row layout
    // left by other code would move the read elsewhere or past the end of the image.
    static const GLenum s_names[6] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                      GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES};
    GLint saved[6] = {};
    GLint packBuffer = 0;
    for (int i = 0; i < 6; ++i)
        glGetIntegerv(s_names[i], &saved[i]);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    // Alignment 1 with every skip and row length set to 0 makes each row exactly width x 4 bytes,
    // with no padding.
    for (int i = 0; i < 6; ++i)
        glPixelStorei(s_names[i], i == 0 ? 1 : 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.getMutablePtr());

    for (int i = 0; i < 6; ++i)
        glPixelStorei(s_names[i], saved[i]);
    // The pack state and the pack buffer are put back exactly as found; the texture binding is set
    // to 0 rather than restored.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, (GLuint)packBuffer);
    glBindTexture(GL_TEXTURE_2D, 0);

    return exportImage(String(path), &img);
}

} // namespace FW
