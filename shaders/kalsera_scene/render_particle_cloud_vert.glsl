// The particle cloud as small sprites, brighter towards the lights.
// Joined after shaders/raymarch/decl.glsl, which gives it safeNormalize.
layout(location = 0) in vec4 posAttrib;
layout(location = 1) in vec4 normalAttrib;

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform vec3 cameraPos;
uniform vec3 lightPos[2];
uniform vec3 lightColor[2];
uniform vec3 lightDirection[2];

out vec3 cloudColor;

void main()
{
    vec3 n = safeNormalize((normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz);
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    vec3 c = vec3(0.02, 0.015, 0.04);
    for (int i = 0; i < 2; ++i)
        c += lightColor[i] * (0.5 + 0.5 * dot(n, -lightDirection[i])) * 2.0;
    cloudColor = c;
    gl_PointSize = 1.5;
}
