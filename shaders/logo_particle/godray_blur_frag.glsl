// Light shafts: every pixel averages the occluder image along its line towards the light's
// place on screen, each step further along weighted down by DECAY, so the bright sprite
// streaks outwards and the logo cuts dark shafts through it. The sprite is a flat disc; its
// light is made to fall off from the centre here, which gives the glow a bright core.
//
// The march takes half as many, twice as long steps as the look was tuned with, and every
// pixel starts it at its own fraction of a step: the five Gaussian passes that follow blur
// that dither into the same soft shafts, at half the fetches. Fetches are single texels
// (texelFetch): a bilinear fetch costs nearly twice as much on a software rasteriser, and
// the dither already hides where a texel starts.
uniform sampler2D bwSmapler;
uniform vec2 lightPos;   // screen position of the light, [0, 1]
uniform float DECAY;     // weight kept from one step of the tuned march to the next
uniform float frameHeight;   // the screen's height in heights of the 16:9 frame of its width

in vec2 texCoord;

layout(location = 0) out vec4 raysOUT;

// The march the look was tuned with, and the one taken.
const int TUNED_SAMPLES = 28;
const int NUM_SAMPLES = 14;
// How much of the way to the light the samples cover.
const float DENSITY = 0.92;
const float EXPOSURE = 1.5;
// Radius at which the sprite's light has fallen to 1/e, in heights of the 16:9 frame of the
// screen's width: the core keeps its roundness and its size beside the sprite at every shape.
const float CORE_RADIUS = 0.17;
const float ASPECT = 16.0 / 9.0;

void main()
{
    // A decay of 1 or more would make the far samples outweigh the near ones without bound.
    float decay = clamp(DECAY, 0.0, 0.999);
    // Longer steps keep the fall-off per distance of the tuned march.
    float stepDecay = pow(decay, float(TUNED_SAMPLES / NUM_SAMPLES));
    // Interleaved gradient noise: a per-pixel start that neighbouring pixels do not share,
    // without the low-frequency blotches of a hash.
    float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));

    vec2 delta = (texCoord - lightPos) * (DENSITY / float(NUM_SAMPLES));
    vec2 uv = texCoord - jitter * delta;
    float weight = pow(stepDecay, jitter);
    vec2 size = vec2(textureSize(bwSmapler, 0));
    ivec2 last = textureSize(bwSmapler, 0) - 1;
    // The core's fall-off exp(-|r|^2) along the march: r moves by the same dr every step,
    // so each sample's value is the one before times a ratio that itself shrinks by a
    // constant factor. Three exponentials instead of one per sample.
    vec2 frame = vec2(ASPECT, frameHeight);
    vec2 r = (uv - lightPos) * frame / CORE_RADIUS;
    vec2 dr = delta * frame / CORE_RADIUS;
    float dd = dot(dr, dr);
    float core = exp(-dot(r, r));
    float coreRatio = exp(2.0 * dot(r, dr) - dd);
    float ratioStep = exp(-2.0 * dd);
    float total = 0.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < NUM_SAMPLES; ++i) {
        ivec2 texel = clamp(ivec2(uv * size), ivec2(0), last);
        sum += texelFetch(bwSmapler, texel, 0).rgb * (weight * core);
        total += weight;
        weight *= stepDecay;
        core *= coreRatio;
        coreRatio *= ratioStep;
        uv -= delta;
    }
    raysOUT = vec4(sum / total * EXPOSURE, 1.0);
}
