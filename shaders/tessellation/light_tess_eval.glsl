// Displaced floor in the light's view; the height matches the camera's pass.
layout(quads, equal_spacing, ccw) in;

uniform mat4 toScreen;

in vec3 tcPosition[];
out vec3 tePosition;

void main()
{
    vec3 a = mix(tcPosition[0], tcPosition[1], gl_TessCoord.x);
    vec3 b = mix(tcPosition[2], tcPosition[3], gl_TessCoord.x);
    vec3 p = mix(a, b, gl_TessCoord.y);
    float scale = 0.0015 * (1.0 + knob4.x * 0.05);
    p.y = fbm(vec3(p.xz * scale, 0.0), 4) * (120.0 + knob3.x * 100.0);
    tePosition = p;
    gl_Position = toScreen * vec4(p, 1.0);
}
