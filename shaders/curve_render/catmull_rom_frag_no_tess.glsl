// Curve colour fading along the parameter, so the direction of a path can be read.
uniform vec3 curveColor;

in float curveT;

layout(location = 0) out vec4 color;

void main()
{
    color = vec4(curveColor * (0.4 + 0.6 * fract(curveT)), 1.0);
}
