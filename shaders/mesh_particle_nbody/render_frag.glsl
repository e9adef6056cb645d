// Round sprite of the particle's colour, darker towards its rim. Alpha stays 1: smooth
// points scale the alpha of every output by their coverage.
in vec3 particleColor;

layout(location = 0) out vec4 color;

void main()
{
    vec2 c = gl_PointCoord * 2.0 - 1.0;
    float r2 = dot(c, c);
    if (r2 > 1.0)
        discard;
    color = vec4(particleColor * (1.0 - 0.35 * r2), 1.0);
}
