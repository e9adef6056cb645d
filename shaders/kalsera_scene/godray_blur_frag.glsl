// Light shafts from a glow behind the head: the light is a soft disc at the light's place
// on the screen, hidden wherever the occluder image holds particles or mesh. Each pixel
// gathers that light along the line towards the light's place, each step weighted by
// WEIGHT to the power of its distance in steps, so the gaps between the occluders stream
// outwards as rays. A per-pixel dithered start hides the banding of the few steps; the
// Gaussian blur after this pass smooths the rest.
uniform sampler2D bwSmapler;
uniform vec2 lightPos;
uniform float WEIGHT;
uniform float frameHeight;   // the screen's height in heights of the 16:9 frame of its width

in vec2 texCoord;

layout(location = 0) out vec4 colorOut;

const int STEPS = 16;
const float REACH = 0.6;   // how much of the way to the light the line covers

void main()
{
    vec2 size = vec2(textureSize(bwSmapler, 0));
    vec2 halfTexel = 0.5 / size;
    // The glow is measured in heights of the 16:9 frame of the screen's width, so it stays
    // round and as large beside the head at every shape of the screen.
    vec2 frame = vec2(size.x / size.y, 1.0) * frameHeight;
    vec2 delta = (lightPos - texCoord) * (REACH / float(STEPS));
    float dither = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    vec2 uv = texCoord + delta * dither;
    float w = clamp(WEIGHT, 0.0, 0.999);
    float weight = 1.0;
    vec3 sum = vec3(0.0);
    float norm = 0.0;
    for (int i = 0; i < STEPS; ++i) {
        vec2 t = clamp(uv, halfTexel, 1.0 - halfTexel);
        vec2 fromLight = (t - lightPos) * frame;
        // A wide halo and a hot core; rational falloffs cost less than exp here.
        float x = dot(fromLight, fromLight);
        float glow = 0.7 / (1.0 + x * (7.0 + x * 24.5)) + 1.2 / (1.0 + x * (40.0 + x * 800.0));
        float open = 1.0 - clamp(texture(bwSmapler, t).r, 0.0, 1.0);
        sum += vec3(glow * open) * weight;
        norm += weight;
        weight *= w;
        uv += delta;
    }
    // Normalised by the weights, so WEIGHT sets the length of the streaks, not their level.
    colorOut = vec4(sum / max(norm, 1e-4), 1.0);
}
