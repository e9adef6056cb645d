// The under-water picture: the lit G-buffer colour, the blurred light shafts and bokeh over
// it, the submarine's own shafts when they run, and a colour gradient rising from the
// bottom of the screen (gradUniform: how much; gradBottom: its colour at the bottom edge).
uniform sampler2D terrainColorTex;
uniform sampler2D particleColorTex;
uniform sampler2D godrayBlurTex;
uniform sampler2D submarineGodray;
uniform int useSubmarineGodray;
uniform float gradUniform;
uniform vec3 gradBottom;

in vec2 texCoord;

layout(location = 0) out vec4 color;

const float SHAFT_GAIN = 1.0;
const float BOKEH_GAIN = 1.6;
const float SUB_SHAFT_GAIN = 0.9;

// Every input has the picture's size: a pixel reads its own texel, without filtering.
vec3 texelAt(sampler2D s)
{
    ivec2 size = textureSize(s, 0);
    return texelFetch(s, clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1), 0).rgb;
}

void main()
{
    vec3 scene = texelAt(terrainColorTex);
    vec3 shafts = texelAt(godrayBlurTex);
    vec3 bokeh = texelAt(particleColorTex);
    vec3 c = scene + shafts * SHAFT_GAIN + bokeh * BOKEH_GAIN;
    if (useSubmarineGodray != 0)
        c += texelAt(submarineGodray) * SUB_SHAFT_GAIN;

    // Deep water darkens towards the bottom of the frame and takes the gradient's colour.
    float low = pow(1.0 - texCoord.y, 1.8);
    float amount = clamp(gradUniform, 0.0, 1.0);
    vec3 tint = mix(vec3(1.0), gradBottom * 1.6, low);
    c = mix(c, c * tint, amount) + gradBottom * low * low * 0.03 * amount;
    // A soft vignette frames the picture like a lens behind glass.
    vec2 v = texCoord - 0.5;
    c *= 1.0 - 0.55 * dot(v, v);
    color = vec4(max(c, vec3(0.0)), 1.0);
}
