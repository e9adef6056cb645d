// Head sprite into the G-buffer: colour, normal and position, cut round here (the sprite
// is symmetric, so the direction of gl_PointCoord does not matter).
in vec3 particleColor;
in vec3 worldNormal;
in vec3 worldPos;

uniform float AlphaUniform;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;
layout(location = 2) out vec4 positionOut;

void main()
{
    vec2 q = gl_PointCoord * 2.0 - 1.0;
    if (dot(q, q) > 1.0)
        discard;
    float a = (AlphaUniform > 0.0) ? clamp(AlphaUniform, 0.0, 1.0) : 1.0;
    colorOut = vec4(particleColor, a);
    normalOut = vec4(worldNormal, 1.0);
    positionOut = vec4(worldPos, 1.0);
}
