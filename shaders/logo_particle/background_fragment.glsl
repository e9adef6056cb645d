// Backdrop of the logo: deep blue-black, a haze around the place of the light behind the
// logo, a vignette, and a little grain against banding in the dark gradient.
// knob1.rgb tints the haze; knob2.x adds to its strength, knob2.y to the grain.
uniform vec4 knob1;
uniform vec4 knob2;
uniform float frameHeight;   // the screen's height in heights of the 16:9 frame of its width

in vec2 texCoord;

layout(location = 0) out vec4 diffuseColorOUT;

// About where the light sprite sits on screen from the scene's camera.
const vec2 HAZE_CENTRE = vec2(0.52, 0.46);
// Linear values: the tone mapper's sRGB encoding lifts them a good deal.
const vec3 TOP_COLOR = vec3(0.0004, 0.0007, 0.0020);
const vec3 BOTTOM_COLOR = vec3(0.0020, 0.0020, 0.0050);
const vec3 HAZE_COLOR = vec3(0.0040, 0.0080, 0.0200);

float grain(vec2 p)
{
    uvec2 q = uvec2(p);
    uint h = q.x * 1597334677u ^ q.y * 3812015801u;
    h = (h ^ (h >> 16u)) * 0x45d9f3bu;
    h ^= h >> 16u;
    return float(h) * (1.0 / 4294967295.0) - 0.5;
}

void main()
{
    vec2 uv = texCoord;
    vec3 c = mix(BOTTOM_COLOR, TOP_COLOR, uv.y);
    // The haze belongs to the light: measured in the 16:9 frame of the screen's width, it
    // stays on the sprite and keeps its shape at every shape of the screen. The gradient and
    // the vignette belong to the screen.
    vec2 frame = vec2(uv.x, uv.y * frameHeight + 0.5 * (1.0 - frameHeight));
    vec2 fromCentre = (frame - HAZE_CENTRE) * vec2(1.6, 1.0);
    float haze = exp(-dot(fromCentre, fromCentre) * 5.0);
    c += (HAZE_COLOR + knob1.rgb * 0.2) * haze * (1.0 + 4.0 * knob2.x);
    vec2 v = uv - 0.5;
    c *= 1.0 - 0.6 * dot(v, v);
    c += vec3(grain(gl_FragCoord.xy)) * (0.0008 + 0.05 * knob2.y);
    diffuseColorOUT = vec4(clamp(c, 0.0, 1.0), 0.0);
}
