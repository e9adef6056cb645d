// Light shafts: every pixel averages the occluder image along its line towards the light's
// place on screen, each step further along weighted down by DECAY, so the bright sprite
// streaks outwards and the logo cuts dark shafts through it. The sprite is a flat disc; its
// light is made to fall off from the centre here, which gives the glow a bright core.
uniform sampler2D bwSmapler;
uniform vec2 lightPos;   // screen position of the light, [0, 1]
uniform float DECAY;     // weight kept from one step to the next

in vec2 texCoord;

layout(location = 0) out vec4 raysOUT;

const int NUM_SAMPLES = 28;
// How much of the way to the light the samples cover.
const float DENSITY = 0.92;
const float EXPOSURE = 1.5;
// Radius (in screen heights) at which the sprite's light has fallen to 1/e.
const float CORE_RADIUS = 0.17;
const float ASPECT = 16.0 / 9.0;

void main()
{
    // A decay of 1 or more would make the far samples outweigh the near ones without bound.
    float decay = clamp(DECAY, 0.0, 0.999);
    vec2 delta = (texCoord - lightPos) * (DENSITY / float(NUM_SAMPLES));
    vec2 uv = texCoord;
    float weight = 1.0;
    float total = 0.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < NUM_SAMPLES; ++i) {
        vec2 r = (uv - lightPos) * vec2(ASPECT, 1.0) / CORE_RADIUS;
        float core = exp(-dot(r, r));
        sum += textureLod(bwSmapler, clamp(uv, vec2(0.0), vec2(1.0)), 0.0).rgb * (weight * core);
        total += weight;
        weight *= decay;
        uv -= delta;
    }
    raysOUT = vec4(sum / total * EXPOSURE, 1.0);
}
