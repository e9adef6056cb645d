// Submarine particles into the G-buffer. Point smoothing scales every output's .w by its
// coverage, so nothing the later passes read is kept there.
in vec3 particleColor;
in vec3 worldNormal;
in vec3 worldPos;
in float viewDistance;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

void main()
{
    diffuseColor = vec4(particleColor, 1.0);
    normal = vec4(worldNormal, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(viewDistance, 0.0, 0.0, 1.0);
}
