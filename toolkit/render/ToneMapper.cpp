#include "toolkit/render/ToneMapper.hpp"
#include "platform/Image.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/TextureDump.hpp"
#include <algorithm>
#include <cmath>
#include <memory>

namespace FW {

S32 chooseOverlay(F32 overlayIdx)
{
    // Truncation toward zero maps (-1, 6) onto 0..5; everything outside, NaN included
    // (both comparisons are false), shows no overlay. Checked before converting, since a
    // float outside the S32 range has no defined conversion.
    if (!(overlayIdx > -1.0f && overlayIdx < 6.0f))
        return -1;
    return (S32)overlayIdx;
}

S32 chooseColorLut(F32 colorLut)
{
    // NaN stands for the most negative value, so it clamps to the first table.
    if (std::isnan(colorLut) || colorLut < 1.0f)
        return 0;
    if (colorLut >= 5.0f)
        return 5;
    return (S32)std::floor(colorLut);
}

Vec2f overlayFit(Vec2i imageSize, Vec2i screenSize)
{
    if (imageSize.x <= 0 || imageSize.y <= 0 || screenSize.x <= 0 || screenSize.y <= 0)
        return Vec2f(1.0f, 1.0f);
    // Cross products in 64 bits: equal shapes give equal products, hence exactly 1.
    const F64 screenByImage = (F64)screenSize.x * (F64)imageSize.y;   // screen wider when larger
    const F64 imageByScreen = (F64)imageSize.x * (F64)screenSize.y;
    if (screenByImage > imageByScreen)
        return Vec2f((F32)(screenByImage / imageByScreen), 1.0f);
    return Vec2f(1.0f, (F32)(imageByScreen / screenByImage));
}

static const F32 s_stripPos[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
static const F32 s_stripTex[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// Tightly packed client memory for one transfer: alignment 1, no row length, no skips,
// no pixel buffer; whatever the caller had is restored afterwards. A buffer or a padded
// row layout left by other code would otherwise move the transfer off our memory.
struct PixelStore {
    explicit PixelStore(bool pack) : m_pack(pack)
    {
        const GLenum* n = names();
        for (int i = 0; i < Count; ++i)
            glGetIntegerv(n[i], &m_saved[i]);
        glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &m_buffer);
        for (int i = 0; i < Count; ++i)
            glPixelStorei(n[i], i == 0 ? 1 : 0);
        glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, 0);
    }
    ~PixelStore()
    {
        const GLenum* n = names();
        for (int i = 0; i < Count; ++i)
            glPixelStorei(n[i], m_saved[i]);
        glBindBuffer(m_pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, (GLuint)m_buffer);
    }
    static const int Count = 6;
    const GLenum* names() const
    {
        static const GLenum s_pack[Count] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                             GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES};
        static const GLenum s_unpack[Count] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                               GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT,
                                               GL_UNPACK_SKIP_IMAGES};
        return m_pack ? s_pack : s_unpack;
    }
    bool m_pack;
    GLint m_saved[Count] = {};
    GLint m_buffer = 0;
};

// A missing image would otherwise leave a null image to read from; stop with its name.
static Image* importOrFail(const String& path, const char* what)
{
    Image* img = importImage(path);
    if (!img) {
        const char* err = getError();
        FW::fail("Cannot load the %s \"%s\"%s%s", what, path.getPtr(), err ? ": " : "", err ? err : "");
    }
    return img;
}

static String overlayPath(S32 i) { return String::sprintf("assets/overlays/%d.png", (int)i); }
static String lutPath(S32 j) { return String::sprintf("assets/color_grading/%d.png", (int)j); }

void ToneMapper::prefetchImages()
{
    for (S32 i = 1; i <= NumOverlays; ++i)
        prefetchImage(overlayPath(i));
    for (S32 j = 0; j < NumLuts; ++j)
        prefetchImage(lutPath(j));
}

ToneMapper::ToneMapper(GLContext* gl, Vec2i sz)
    : name("tonemapper"), size(sz), inImage(0), bloomImage(0), exposure(1.0f), overlayTextures{}, overlaySizes{},
      lutTextures{}, sharpSampler(0)
{
    buildPrograms(gl);

    glGenSamplers(1, &sharpSampler);
    glSamplerParameteri(sharpSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sharpSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sharpSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sharpSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    for (S32 i = 1; i <= NumOverlays; ++i) {
        String path = overlayPath(i);
        std::unique_ptr<Image> img(importOrFail(path, "overlay image"));
        overlayTextures[i - 1] = img->createGLTexture(ImageFormat_Own, true);
        overlaySizes[i - 1] = img->getSize();
        if (overlayTextures[i - 1] == 0) {
            const char* err = getError();
            FW::fail("Cannot make a texture of the overlay image \"%s\"%s%s", path.getPtr(), err ? ": " : "",
                     err ? err : "");
        }
    }

    glGenTextures(NumLuts, lutTextures);
    for (S32 j = 0; j < NumLuts; ++j) {
        String path = lutPath(j);
        std::unique_ptr<Image> img(importOrFail(path, "colour-grading table"));
        // The upload reads 32 x 32 x 32 texels in memory order (x, then rows, then slices):
        // exactly the pixels of a 32 x 1024 image, and past the end of anything smaller.
        const Vec2i expected(LutSize, LutSize * LutSize);
        if (img->getSize() != expected)
            FW::fail("The colour-grading table \"%s\" is %d x %d pixels; it must be %d x %d (32 slices of 32 x 32)",
                     path.getPtr(), img->getSize().x, img->getSize().y, expected.x, expected.y);

        GLint internalFormat = 0;
        GLenum format = 0, type = 0;
        img->getGLFormat(internalFormat, format, type);
        glBindTexture(GL_TEXTURE_3D, lutTextures[j]);
        glTexParameteri(GL_TEXTURE_3D, GL_GENERATE_MIPMAP, 0);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The image's rows are packed tightly, one slice after the other.
        PixelStore unpack(false);
        glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, LutSize, LutSize, LutSize, 0, format, type, img->getPtr());
    }

    GLContext::checkErrors();
}

ToneMapper::~ToneMapper()
{
    if (sharpSampler)
        glDeleteSamplers(1, &sharpSampler);
}

void ToneMapper::buildPrograms(GLContext* gl)
{
    loadProgram(gl, "shaders/raymarch/quad.vertex", "shaders/postprocess/tonemapper.glsl", name);
}

void ToneMapper::render(Window& window, CameraControls&)
{
    GLContext* gl = window.getGL();
    Vec2i ws = window.getSize();
    glViewport(0, 0, ws.x, ws.y);

    // Looked up each frame so that a reloaded program takes effect at once.
    GLContext::Program* prog = gl->getProgram(name.c_str());
    if (!prog)
        FW::fail("ToneMapper: program \"%s\" is not built", name.c_str());
    prog->use();

    sendUniform1f(prog, "blurOut", g_track_fade_out);
    sendUniform1f(prog, "fadeMix", g_track_fade_mix);
    sendUniform1f(prog, "fadeColor", g_track_fade_color);
    sendUniform1f(prog, "time", g_timer.getElapsed());
    // The grain is a size on the screen: a panel turned to portrait keeps its grain.
    sendUniform1f(prog, "grainSize", screenScale(std::min(size.x, size.y)));

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inImage);
    // A sharp picture as large as the window reads each pixel's own texel, which a nearest
    // read returns as the filtered one does, for a fraction of the filtered read's work on
    // a software GL (it builds the shader for the sampler bound). Blurring, or at another
    // size, it filters.
    GLint inW = 0, inH = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &inW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &inH);
    const bool sharp = !(g_track_fade_out > 0.0f) && Vec2i(inW, inH) == ws;
    glBindSampler(0, sharp ? sharpSampler : 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bloomImage);

    S32 o = chooseOverlay(g_track_overlay_idx);
    if (o < 0) {
        sendUniform1i(prog, "useOverlay", 0);
        // An empty unit: a software GL then builds the shader with the overlay read as a
        // constant, where a bound image costs its filtered read in every pixel even though
        // the picture does not use it.
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, overlayTextures[o]);
        sendSampler(prog, "overlay", GL_SAMPLER_2D, 2);
        sendUniform1i(prog, "useOverlay", 1);
        sendUniform1f(prog, "overlayAlpha", g_track_overlay_a);
        const Vec2f fit = overlayFit(overlaySizes[o], ws);
        sendUniform2f(prog, "overlayScale", fit.x, fit.y);
    }

    S32 l = chooseColorLut(g_track_color_LUT);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_3D, lutTextures[l]);
    sendSampler(prog, "colorGradingLUT", GL_SAMPLER_3D, 3);

    sendSampler(prog, "inImage", GL_SAMPLER_2D, 0);
    sendSampler(prog, "bloomImage", GL_SAMPLER_2D, 1);
    sendUniform1f(prog, "exposure", exposure);

    gl->setAttrib(prog->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, s_stripPos);
    gl->setAttrib(prog->getAttribLoc("texAttrib"), 2, GL_FLOAT, 0, s_stripTex);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl->disableAttribs();
    glBindSampler(0, 0);
}

void ToneMapper::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
    else if (code == ActionCode_SaveTexture)
        saveTexture();
}

void ToneMapper::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void ToneMapper::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    controls.addToggle(&g_sceneAction, ActionCode_SaveTexture, "", "Save texture", true);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_ToneMapper));
}

void ToneMapper::removeControls(Window&, CommonControls& controls) { removeKnobControls(controls, knobs, true); }

void ToneMapper::saveTexture() { saveTexturePng(inImage, size, name + ".png"); }

} // namespace FW
