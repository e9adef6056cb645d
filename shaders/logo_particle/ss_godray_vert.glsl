// Occluders of the god-ray image: the particles as small dark discs. The size falls with
// distance so that a particle swirling towards the camera hides more of the light.
layout(location = 0) in vec4 posAttrib;   // position (model space), u

uniform mat4 toScreen;
uniform float sceneScale;   // the screen's width over 640 columns (at least 1)

// Disc diameter in pixels of a 640 x 360 screen at the logo's distance from the camera (clip
// w of about 50).
const float OCCLUDER_SIZE_AT_LOGO = 4.0;
const float LOGO_DISTANCE = 50.0;
// The fragment stage fills the whole point square: a side of sqrt(pi) / 2 of the diameter
// covers the disc's area.
const float SQUARE_OF_DISC = 0.88622693;

void main()
{
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    float w = max(gl_Position.w, 1e-3);
    gl_PointSize = clamp(OCCLUDER_SIZE_AT_LOGO * LOGO_DISTANCE / w, 1.5, 24.0) * SQUARE_OF_DISC * sceneScale;
}
