// Light shafts from the submarine: the bright parts of the picture smeared along lines
// towards the submarine's place on the screen, each step further away weighted down by
// DECAY, so the hull's lights and the ribbons behind it stream out around it.
uniform sampler2D bwSampler;
uniform vec2 lightPos;
uniform float DECAY;
uniform float frameHeight;   // the screen's height in heights of the 16:9 frame of its width

in vec2 texCoord;

layout(location = 0) out vec4 outColor;

const int NUM_SAMPLES = 8;
const float DENSITY = 0.85;
const float THRESHOLD = 0.03;

void main()
{
    float decay = clamp(DECAY, 0.0, 0.995);
    float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    vec2 delta = (texCoord - lightPos) * (DENSITY / float(NUM_SAMPLES));
    vec2 uv = texCoord - delta * jitter;
    ivec2 size = textureSize(bwSampler, 0);
    float w = 1.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < NUM_SAMPLES; ++i) {
        vec3 c = texelFetch(bwSampler, clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1), 0).rgb;
        sum += max(c - THRESHOLD, vec3(0.0)) * w;
        w *= decay;
        uv -= delta;
    }
    // Round about the submarine, and as large beside it, at every shape of the screen.
    vec2 r = (texCoord - lightPos) * vec2(1.777, frameHeight);
    float core = exp(-dot(r, r) * 6.0);
    outColor = vec4(sum / float(NUM_SAMPLES) * (0.6 + 1.4 * core), 1.0);
}
