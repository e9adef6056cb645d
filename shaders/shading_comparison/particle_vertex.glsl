// Particles as points: position (attribute 0), normal (1) and the record's free float (2),
// which the move passes use as a glow; brighter particles draw larger.
layout(location = 0) in vec3 posAttrib;
layout(location = 1) in vec3 normalAttrib;
layout(location = 2) in float glowAttrib;

uniform mat4 posToClip;
uniform float ageUniform;

out vec3 particleNormal;
out vec3 particlePos;
out float particleGlow;
out float viewDepth;

void main()
{
    particleNormal = safeNormalize(normalAttrib);
    particlePos = posAttrib;
    particleGlow = saturate(glowAttrib);
    gl_Position = posToClip * vec4(posAttrib, 1.0);
    viewDepth = gl_Position.w;
}
