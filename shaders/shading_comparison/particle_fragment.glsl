// Round points into the G-buffer, blended additively by alpha: the colour shifts from a
// cool cyan to a warm amber with the system's age and a slow noise over space. Point
// smoothing rounds the points and scales the alpha by coverage, which softens the rim;
// no point sprite is enabled, so gl_PointCoord carries nothing here.
in vec3 particleNormal;
in vec3 particlePos;
in float particleGlow;
in float viewDepth;

uniform float ageUniform;
uniform float ssaoMask;

layout(location = 0) out vec4 diffuse;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 depth;

void main()
{
    float n = valueNoise(particlePos * 0.15 + vec3(ageUniform * 0.1));
    float warmth = saturate(0.35 * ageUniform + 0.6 * n);
    vec3 colour = mix(vec3(0.35, 0.8, 1.0), vec3(1.0, 0.62, 0.25), warmth) * (0.6 + 0.8 * particleGlow);
    float a = 0.55;
    diffuse = vec4(colour, a);
    normal = vec4(particleNormal, a);
    position = vec4(particlePos, a);
    depth = vec4(viewDepth, ssaoMask, 0.0, a);
}
