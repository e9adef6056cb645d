// The bokeh sprite, tinted per mote. The sprite is symmetric, so the flip of
// gl_PointCoord's origin under point sprites does not show.
uniform sampler2D bokehTexture;

in vec3 moteColor;

layout(location = 0) out vec4 color;

void main()
{
    vec4 s = texture(bokehTexture, gl_PointCoord);
    float a = s.a * max(max(s.r, s.g), s.b);
    if (a < 0.02)
        discard;
    color = vec4(moteColor * a, 1.0);
}
