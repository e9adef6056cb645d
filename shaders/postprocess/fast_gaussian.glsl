// One direction of a separable Gaussian blur (sigma 1.9 texels, cut at 3 texels). Its 7
// texel weights are read by 4 bilinear taps, each placed between two neighbouring texels
// at the ratio of their weights: the centre texel and its two neighbours by a pair of taps
// just past either side of the centre, then one pair of texels on each side. On a software
// rasteriser the cost of a pass is nearly proportional to its taps, and every user repeats
// the pass (five times for light shafts, one more per bloom level), so a narrow kernel
// widened by repetition is the cheap way to a wide blur: five passes give sigma 4.2.
//
// inImage: the source; dir: (1, 0) or (0, 1); step: one texel along dir in texture units.
uniform sampler2D inImage;
uniform vec2 dir;
uniform float step;

in vec2 texCoord;

layout(location = 0) out vec4 blurred;

const int GAUSS_TAPS = 2;   // on each side
// Tap i on each side reads texels (2i, 2i + 1); tap 0 reads texel 0 with the tap of the
// other side, so each holds half of texel 0's weight.
const float GAUSS_WEIGHT[GAUSS_TAPS] = float[GAUSS_TAPS](0.306938045, 0.193061955);
const float GAUSS_OFFSET[GAUSS_TAPS] = float[GAUSS_TAPS](0.635212136, 2.333472549);

void main()
{
    // Along dir the taps stay half a texel inside the image: beyond that, GL_CLAMP blends
    // in its black border, which would darken every edge. The edge texel repeats instead.
    float along = dot(texCoord, dir);
    vec2 across = texCoord * (vec2(1.0) - dir);
    float lo = 0.5 * step, hi = 1.0 - 0.5 * step;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < GAUSS_TAPS; ++i) {
        float d = GAUSS_OFFSET[i] * step;
        // An explicit level 0 keeps bilinear (magnification) filtering, whatever the
        // minification filter of the texture is.
        vec4 a = textureLod(inImage, across + dir * clamp(along + d, lo, hi), 0.0);
        vec4 b = textureLod(inImage, across + dir * clamp(along - d, lo, hi), 0.0);
        sum += GAUSS_WEIGHT[i] * (a + b);
    }
    blurred = sum;
}
