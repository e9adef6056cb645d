// Radial streaks of a bright image towards a point on the screen (lightPos), each step
// further away weighted down by DECAY: a cheap screen-space light-shaft look.
uniform sampler2D bwSampler;
uniform vec2 lightPos;
uniform float DECAY;

in vec2 texCoord;

layout(location = 0) out vec4 outColor;

const int NUM_SAMPLES = 16;
const float DENSITY = 0.9;

void main()
{
    float decay = clamp(DECAY, 0.0, 0.999);
    vec2 delta = (texCoord - lightPos) * (DENSITY / float(NUM_SAMPLES));
    vec2 uv = texCoord;
    float w = 1.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < NUM_SAMPLES; ++i) {
        sum += texture(bwSampler, uv).rgb * w;
        w *= decay;
        uv -= delta;
    }
    outColor = vec4(sum / float(NUM_SAMPLES), 1.0);
}
