// One direction of a separable Gaussian blur (sigma 4 texels, radius 12). The 25 texel
// weights are folded into 13 bilinear taps: each pair of neighbouring texels is read by
// one tap placed between them at the ratio of their weights.
//
// inImage: the source; dir: (1, 0) or (0, 1); step: one texel along dir in texture units.
uniform sampler2D inImage;
uniform vec2 dir;
uniform float step;

in vec2 texCoord;

layout(location = 0) out vec4 blurred;

const int GAUSS_PAIRS = 6;
const float GAUSS_CENTRE = 0.099908358;
const float GAUSS_WEIGHT[GAUSS_PAIRS] =
    float[GAUSS_PAIRS](0.185003318, 0.136012268, 0.078176874, 0.035127824, 0.012338327, 0.003387211);
const float GAUSS_OFFSET[GAUSS_PAIRS] =
    float[GAUSS_PAIRS](1.476579651, 3.445529535, 5.414898846, 7.384912144, 9.355774894, 11.327668301);

vec4 gaussTap(float texels)
{
    // Along dir the tap stays half a texel inside the image: beyond that, GL_CLAMP blends
    // in its black border, which would darken every edge. The edge texel repeats instead.
    float along = dot(texCoord, dir) + texels * step;
    along = clamp(along, 0.5 * step, 1.0 - 0.5 * step);
    vec2 p = texCoord * (vec2(1.0) - dir) + dir * along;
    // An explicit level 0 keeps bilinear (magnification) filtering, whatever the
    // minification filter of the texture is.
    return textureLod(inImage, p, 0.0);
}

void main()
{
    vec4 sum = GAUSS_CENTRE * gaussTap(0.0);
    for (int i = 0; i < GAUSS_PAIRS; ++i)
        sum += GAUSS_WEIGHT[i] * (gaussTap(GAUSS_OFFSET[i]) + gaussTap(-GAUSS_OFFSET[i]));
    blurred = sum;
}
