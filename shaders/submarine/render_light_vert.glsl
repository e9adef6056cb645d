// Submarine particles in the light's view. The light hangs some 12,000 units above, so a
// texel of its view is tens of units wide and the whole hull falls on a few dozen of them:
// one particle in sixteen covers them as well as all do, and the rest are sent outside the
// clip volume, where they cost next to nothing.
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;

out vec3 worldPos;

void main()
{
    worldPos = (toWorld * vec4(posAttrib.xyz, 1.0)).xyz;
    uint h = uint(gl_VertexID) * 2654435761u;
    if (((h >> 20u) & 15u) != 0u) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        gl_PointSize = 1.0;
        return;
    }
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    gl_PointSize = 1.0;
}
