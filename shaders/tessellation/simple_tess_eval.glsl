// Sea-floor displacement: dunes of fractal noise, shaped by knob 3 (height) and knob 4
// (scale); the normal comes from two neighbouring height samples.
layout(quads, fractional_odd_spacing, ccw) in;

uniform mat4 toScreen;
uniform float time;

in vec3 tcPosition[];
out vec3 tePosition;
out vec3 teNormal;
out vec4 teLightClip;

uniform mat4 toLightScreen;

float floorHeight(vec2 p)
{
    float scale = 0.0015 * (1.0 + knob4.x * 0.05);
    float h = fbm(vec3(p * scale, time * 0.01), 4);
    return h * (120.0 + knob3.x * 100.0);
}

void main()
{
    vec3 a = mix(tcPosition[0], tcPosition[1], gl_TessCoord.x);
    vec3 b = mix(tcPosition[2], tcPosition[3], gl_TessCoord.x);
    vec3 p = mix(a, b, gl_TessCoord.y);
    p.y = floorHeight(p.xz);
    float e = 4.0;
    float hx = floorHeight(p.xz + vec2(e, 0.0)) - p.y;
    float hz = floorHeight(p.xz + vec2(0.0, e)) - p.y;
    teNormal = safeNormalize(vec3(-hx, e, -hz));
    tePosition = p;
    teLightClip = toLightScreen * vec4(p, 1.0);
    gl_Position = toScreen * vec4(p, 1.0);
}
