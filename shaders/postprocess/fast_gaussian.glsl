// One direction of a separable Gaussian blur: sigma 1.9 texels, cut at 3, seven texels
// read one by one. On a software rasteriser a pass costs nearly in proportion to its
// fetches, and a single-texel fetch about half a bilinear one, which would otherwise read
// two texels per fetch at nearly the cost of two: seven texel fetches beat four bilinear
// taps for the same weights. Every user repeats the pass (five times for light shafts,
// once more per bloom level), so a narrow kernel widened by repetition is the cheap way to
// a wide blur: five passes give sigma 4.2.
//
// inImage: the source, the size of the target; dir: (1, 0) or (0, 1); step: one texel
// along dir in texture units; spacing: texels from one tap to the next (1 on a 360-line
// screen, more on taller ones, so the blur covers the same share of the picture).
uniform sampler2D inImage;
uniform vec2 dir;
uniform float step;
uniform float spacing;

in vec2 texCoord;

layout(location = 0) out vec4 blurred;

const int GAUSS_REACH = 3;   // texels on each side of the centre
const float GAUSS_WEIGHT[GAUSS_REACH + 1] = float[GAUSS_REACH + 1](0.223934548, 0.194970771, 0.128681092, 0.064380862);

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
    for (int i = -GAUSS_REACH; i <= GAUSS_REACH; ++i) {
        // The edge texel repeats beyond the image: nothing of GL_CLAMP's black border.
        int t = clamp(along + int(round(float(i) * spacing)), 0, last);
        ivec2 texel = horizontal ? ivec2(t, across) : ivec2(across, t);
        sum += GAUSS_WEIGHT[abs(i)] * texelFetch(inImage, texel, 0);
    }
    blurred = sum;
}
