// The tunnel's picture: the scene colour, plus the blurred light shafts when the frame
// drew them, with a soft vignette that keeps the eye on the centre of the city.
//
// Both layers are the picture's size, so the fragment's own texel of each is read, at half
// the cost of a filtered read on a software rasteriser. It runs the read of the shafts
// even in frames without them, masked, so there it reads one texel for every pixel, which
// moves no memory.
uniform sampler2D meshColorTex;
uniform sampler2D godrayColorTex;
uniform int useGodray;

in vec2 texCoord;

layout(location = 0) out vec4 color;

void main()
{
    ivec2 size = textureSize(meshColorTex, 0);
    ivec2 texel = clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1);
    vec3 c = texelFetch(meshColorTex, texel, 0).rgb;
    vec3 shafts = texelFetch(godrayColorTex, useGodray != 0 ? texel : ivec2(0), 0).rgb;
    if (useGodray != 0)
        c += shafts;
    vec2 d = texCoord - 0.5;
    float vignette = 1.0 - 0.55 * dot(d, d) * 2.0;
    color = vec4(max(c, vec3(0.0)) * vignette, 1.0);
}
