// Head sprite into the G-buffer: colour, normal and position. The sprite is a square of a
// disc's area (sized so in the vertex shader): a few pixels across, its corners do not show,
// and without a discard the driver tests depth before the shader runs.
in vec3 particleColor;
in vec3 worldNormal;
in vec3 worldPos;

uniform float AlphaUniform;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;
layout(location = 2) out vec4 positionOut;

void main()
{
    float a = (AlphaUniform > 0.0) ? clamp(AlphaUniform, 0.0, 1.0) : 1.0;
    colorOut = vec4(particleColor, a);
    normalOut = vec4(worldNormal, 1.0);
    positionOut = vec4(worldPos, 1.0);
}
