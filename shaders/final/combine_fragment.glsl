// The last picture: the lit knot with its light shafts added, and a vignette that closes
// in on it. Both layers are the picture's size, so the fragment's own texel of each is
// read, at half the cost of a filtered read on a software rasteriser.
uniform sampler2D meshTex;
uniform sampler2D godrayBlurTex;

in vec2 texCoord;

layout(location = 0) out vec4 color;

void main()
{
    ivec2 size = textureSize(meshTex, 0);
    ivec2 texel = clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1);
    vec3 c = texelFetch(meshTex, texel, 0).rgb + texelFetch(godrayBlurTex, texel, 0).rgb;
    vec2 d = texCoord - 0.5;
    float vignette = 1.0 - 0.9 * dot(d, d);
    color = vec4(max(c, vec3(0.0)) * vignette, 1.0);
}
