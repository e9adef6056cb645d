#pragma once
// The final pass of every frame: scene colour plus bloom, exposure and a filmic curve, one
// of six colour-grading tables, an optional image overlay and the fades, into the window.
// It has the scene interface so it can be handed the application's actions.
#include "runtime/Scene.hpp"
#include <string>

namespace FW {

// Which overlay the track value overlay_idx shows: the value truncated toward zero, 0 to 5
// for overlays/1.png to 6.png; -1 (no overlay) for anything else, NaN included.
S32 chooseOverlay(F32 overlayIdx);
// Which grading table the track value color_LUT uses: floored and clamped to 0..5; NaN
// counts as the most negative value, so it gives 0.
S32 chooseColorLut(F32 colorLut);
// How an overlay of imageSize keeps its proportions on a screen of screenSize, fitted inside
// it and centred: the factor per axis from the screen's uv about the centre to the overlay's,
// (u - 0.5) * factor + 0.5. The axis the overlay fills gets 1, the other the screen's share
// over the overlay's, above 1 (a bare band at both ends); (1, 1) for equal shapes, exactly,
// and for an empty size.
Vec2f overlayFit(Vec2i imageSize, Vec2i screenSize);

class ToneMapper : public Scene {
public:
    static const S32 NumOverlays = 6;
    static const S32 NumLuts = 6;
    static const S32 LutSize = 32;   // tables are 32^3, stored as a 32 x 1024 image

    // Builds "tonemapper" and loads the six overlays and six tables; a missing image or a
    // table image that is not 32 x 1024 ends the process with a message naming the file.
    ToneMapper(GLContext* gl, Vec2i size);
    ~ToneMapper() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    void buildPrograms(GLContext* gl);
    // Starts decoding the twelve images the constructor loads, each on a worker thread,
    // so that a caller can have them decoded while it builds everything else.
    static void prefetchImages();
    // Writes inImage as tonemapper.png (bottom row first), if it has the construction size.
    void saveTexture();

    std::string name;                  // "tonemapper": program name and stem of the saved image
    Vec2i size;                        // window size at construction (the saved image's size)
    GLuint inImage;                    // scene colour, set by the application
    GLuint bloomImage;                 // bloom output, set by the application
    Vec4f knobs[10];
    F32 exposure;                      // set from the track exposure before each render
    GLuint overlayTextures[NumOverlays];
    Vec2i overlaySizes[NumOverlays];   // their images' sizes, which they are shown at the shape of
    GLuint lutTextures[NumLuts];       // GL_TEXTURE_3D, 32 x 32 x 32
    GLuint sharpSampler;               // nearest, for a sharp picture of the window's size
};

} // namespace FW
