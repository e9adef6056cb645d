// Occluders are written in one flat colour; the radial pass streaks them outwards.
uniform vec3 color;

layout(location = 0) out vec4 colorOut;

void main()
{
    colorOut = vec4(color, 1.0);
}
