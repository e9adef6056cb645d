// The night sky behind the city: a deep blue that lifts towards the horizon, a violet glow
// low in the sky and a sparse field of faint stars. The zenith colour is the fog colour,
// so far particles melt into it.
uniform mat4 invClip;

in vec2 texCoord;

layout(location = 0) out vec4 color;

const vec3 ZENITH = vec3(0.0005, 0.0005, 0.003);
const vec3 HORIZON = vec3(0.010, 0.008, 0.030);
const vec3 GLOW = vec3(0.045, 0.012, 0.030);

float hash(vec3 p)
{
    p = fract(p * 0.3183099 + 0.1);
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

void main()
{
    vec2 ndc = texCoord * 2.0 - 1.0;
    vec4 nearP = invClip * vec4(ndc, 0.0, 1.0);
    vec4 farP = invClip * vec4(ndc, 1.0, 1.0);
    vec3 dir = normalize(farP.xyz / farP.w - nearP.xyz / nearP.w);

    float h = dir.y;
    vec3 c = mix(HORIZON, ZENITH, smoothstep(-0.05, 0.45, h));
    c += GLOW * exp(-abs(h - 0.02) * 14.0);
    if (h < 0.0)
        c = mix(c, ZENITH, smoothstep(0.0, -0.3, h));

    // Stars: one cell in a few thousand of a direction grid holds one.
    vec3 cell = floor(dir * 420.0);
    float s = hash(cell);
    if (s > 0.9975 && h > 0.03) {
        vec3 centre = (cell + 0.5) / 420.0;
        float d = length(dir - normalize(centre)) * 420.0;
        c += vec3(0.35, 0.38, 0.5) * (s - 0.9975) * 400.0 * exp(-d * d * 6.0) * smoothstep(0.03, 0.2, h);
    }
    color = vec4(c, 1.0);
}
