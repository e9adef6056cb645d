// The particle's colour, a little darker towards the rim. Smooth points already round the
// sprite; gl_PointCoord is only defined with point sprites on, so it shapes the shading
// but never discards. Alpha stays 1: smooth points scale every output's alpha by their
// coverage.
in vec3 particleColor;

layout(location = 0) out vec4 color;

void main()
{
    vec2 c = gl_PointCoord * 2.0 - 1.0;
    float r2 = min(dot(c, c), 1.0);
    color = vec4(particleColor * (1.0 - 0.3 * r2), 1.0);
}
