// The scene's final image: the lit particles over their background, the light shafts on
// top, and a colour gradient rising from the bottom of the screen. gradUniform says how
// much of the gradient is applied, gradBottom is its colour at the bottom edge.
uniform sampler2D meshColorTex;
uniform sampler2D godrayColorTex;
uniform float gradUniform;
uniform vec3 gradBottom;

in vec2 texCoord;

layout(location = 0) out vec4 color;

const float RAY_GAIN = 1.0;

void main()
{
    // Both images are the target's size: the texel under the fragment, at half the cost of
    // a bilinear fetch on a software rasteriser.
    ivec2 size = textureSize(meshColorTex, 0);
    ivec2 texel = clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1);
    vec3 mesh = texelFetch(meshColorTex, texel, 0).rgb;
    vec3 rays = texelFetch(godrayColorTex, texel, 0).rgb;
    vec3 c = mesh + rays * RAY_GAIN;

    // Tint towards the gradient colour low on the screen and add a faint glow of it there.
    // (1 - y) to the power 1.6, from a square root and products (within 0.002): pow is an
    // exponential and a logarithm per pixel on a software rasteriser.
    float up = 1.0 - clamp(texCoord.y, 0.0, 1.0);
    float low = up * (0.771 * sqrt(up) + 0.229 * up);
    float amount = clamp(gradUniform, 0.0, 1.0);
    vec3 tint = mix(vec3(1.0), gradBottom * 2.0, low);
    c = mix(c, c * tint, amount) + gradBottom * low * low * 0.25 * amount;

    color = vec4(max(c, vec3(0.0)), 1.0);
}
