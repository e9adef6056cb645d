// One direction of a separable Gaussian blur (sigma 3 texels, radius 8). The 17 texel
// weights are folded into 9 bilinear taps: each pair of neighbouring texels is read by
// one tap placed between them at the ratio of their weights.
//
// inImage: the source; dir: (1, 0) or (0, 1); step: one texel along dir in texture units.
uniform sampler2D inImage;
uniform vec2 dir;
uniform float step;

in vec2 texCoord;

layout(location = 0) out vec4 blurred;

const int GAUSS_PAIRS = 4;
const float GAUSS_CENTRE = 0.133571220;
const float GAUSS_WEIGHT[GAUSS_PAIRS] = float[GAUSS_PAIRS](0.233308433, 0.135927811, 0.051383178, 0.012594969);
const float GAUSS_OFFSET[GAUSS_PAIRS] = float[GAUSS_PAIRS](1.458429517, 3.403984807, 5.351805780, 7.302940716);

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
