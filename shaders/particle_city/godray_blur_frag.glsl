// Light shafts of the tunnel: the bright parts of the scene colour smeared along the rays
// from one point on the screen (the world origin, where the meteor comes down), fading
// with every step. WEIGHT scales the whole effect; the start of each ray is dithered per
// pixel and per frame so that few steps leave no bands.
uniform sampler2D bwSmapler;
uniform vec2 lightPos;
uniform float WEIGHT;
uniform float time;

in vec2 texCoord;

layout(location = 0) out vec4 color;

const int STEPS = 14;
const float DENSITY = 0.85;
const float DECAY = 0.93;

float dither(vec2 p)
{
    return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)) + time * 7.31));
}

void main()
{
    vec2 delta = (texCoord - lightPos) * (DENSITY / float(STEPS));
    vec2 uv = texCoord - delta * dither(gl_FragCoord.xy);
    float w = 1.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < STEPS; ++i) {
        vec2 t = clamp(uv, vec2(0.001), vec2(0.999));
        vec3 c = texture(bwSmapler, t).rgb;
        // Only the bright parts cast rays: the glowing windows and the meteor.
        sum += max(c - vec3(0.05), vec3(0.0)) * w;
        w *= DECAY;
        uv -= delta;
    }
    color = vec4(sum * (WEIGHT / float(STEPS)), 1.0);
}
