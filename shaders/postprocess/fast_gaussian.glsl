// One direction of one pass of a separable blur: 2 BLUR_REACH + 1 texels read one by one,
// `spacing` texels apart, weighted by `weights` (centre, 1, 2 and 3 taps out). On a
// software rasteriser a pass costs nearly in proportion to its fetches, and a single-texel
// fetch about half a bilinear one, which would otherwise read two texels per fetch at
// nearly the cost of two. The caller picks each pass's kernel (see blurPassKernel): one
// pass alone is a Gaussian of sigma 1.9 cut at 3 texels; of several, the first stays
// dense and the later ones read every second texel, which the first fills in.
//
// The reach is a constant, 3 unless a file before this one defines BLUR_REACH (1 or 2):
// this compiler runs a loop of uniform length several times slower than the same loop
// unrolled, so each reach is a program of its own.
//
// inImage: the source, the size of the target; dir: (1, 0) or (0, 1); step: one texel
// along dir in texture units.
uniform sampler2D inImage;
uniform vec2 dir;
uniform float step;
uniform float spacing;
uniform vec4 weights;

#ifndef BLUR_REACH
#define BLUR_REACH 3
#endif

in vec2 texCoord;

layout(location = 0) out vec4 blurred;

void main()
{
    ivec2 size = textureSize(inImage, 0);
    bool horizontal = dir.x != 0.0;
    // The texel under this fragment, from the texture coordinate: along dir by step, across
    // by the texture's own size.
    int along = int(floor(dot(texCoord, dir) / step));
    int across = int(floor(dot(texCoord, vec2(1.0) - dir) * float(horizontal ? size.y : size.x)));
    int last = (horizontal ? size.x : size.y) - 1;
    vec4 sum = vec4(0.0);
    for (int i = -BLUR_REACH; i <= BLUR_REACH; ++i) {
        // The edge texel repeats beyond the image, whatever the wrap mode of the texture.
        int t = clamp(along + int(round(float(i) * spacing)), 0, last);
        ivec2 texel = horizontal ? ivec2(t, across) : ivec2(across, t);
        sum += weights[abs(i)] * texelFetch(inImage, texel, 0);
    }
    blurred = sum;
}
