// Sum of three travelling waves on the surface, with their analytic normal.
layout(quads, equal_spacing, ccw) in;

uniform mat4 toScreen;
uniform float time;

in vec3 tcPosition[];
out vec3 tePosition;
out vec3 teNormal;

void main()
{
    vec3 a = mix(tcPosition[0], tcPosition[1], gl_TessCoord.x);
    vec3 b = mix(tcPosition[2], tcPosition[3], gl_TessCoord.x);
    vec3 p = mix(a, b, gl_TessCoord.y);
    const vec3 dirs[3] = vec3[3](vec3(1.0, 0.0, 0.2), vec3(-0.3, 0.0, 1.0), vec3(0.7, 0.0, -0.7));
    const float amp[3] = float[3](40.0, 25.0, 12.0);
    const float len[3] = float[3](900.0, 520.0, 260.0);
    vec3 n = vec3(0.0, 1.0, 0.0);
    float h = 0.0;
    for (int i = 0; i < 3; ++i) {
        vec3 d = normalize(dirs[i]);
        float k = 6.2831853 / len[i];
        float ph = k * dot(d.xz, p.xz) + time * (1.0 + float(i) * 0.3);
        h += amp[i] * sin(ph);
        n.xz -= d.xz * (amp[i] * k * cos(ph));
    }
    p.y += h;
    tePosition = p;
    teNormal = normalize(n);
    gl_Position = toScreen * vec4(p, 1.0);
}
