// Ribbon shading: the two scene lights with a glow running along the tube.
// Joined after shaders/raymarch/decl.glsl, which gives it safeNormalize.
uniform vec3 lightPos[2];
uniform vec3 lightColor[2];
uniform vec3 lightDirection[2];

in vec3 normal;
in vec2 uv;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;
layout(location = 2) out vec4 positionOut;

void main()
{
    vec3 n = safeNormalize(normal);
    vec3 c = vec3(0.05, 0.03, 0.1);
    for (int i = 0; i < 2; ++i)
        c += lightColor[i] * max(dot(n, -lightDirection[i]), 0.0) * 6.0;
    c += vec3(0.6, 0.3, 1.0) * pow(0.5 + 0.5 * sin(uv.x * 60.0), 8.0);
    colorOut = vec4(c, 1.0);
    normalOut = vec4(n, 1.0);
    positionOut = vec4(0.0);
}
