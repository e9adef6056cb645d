// Submarine particles into the G-buffer, each a disc: drawn as a sprite, the point keeps the
// pixels whose centres lie within half its size of its centre, the pixels a smooth point of
// that size covers. Nothing the later passes read is kept in .w.
flat in vec3 particleColor;
flat in vec3 worldNormal;
flat in vec3 worldPos;
flat in float viewDistance;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

void main()
{
    vec2 q = gl_PointCoord * 2.0 - 1.0;
    if (dot(q, q) > 1.0)
        discard;
    diffuseColor = vec4(particleColor, 1.0);
    normal = vec4(worldNormal, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(viewDistance, 0.0, 0.0, 1.0);
}
