// The meteor: a star-section ribbon in world coordinates. Each vertex knows how many rings
// it trails behind the head (lastIndex is the first vertex of the head ring).
layout(location = 0) in vec4 posAttrib;      // position, u
layout(location = 1) in vec4 normalAttrib;   // normal, v

uniform mat4 toScreen;
uniform vec3 cameraPosition;
uniform float lastIndex;
uniform int ringSamples;

out vec3 worldPos;
out vec3 worldNormal;
out float behindHead;   // rings between this vertex and the head

void main()
{
    worldPos = posAttrib.xyz;
    worldNormal = normalAttrib.xyz;
    float s = float(max(ringSamples, 1));
    behindHead = max((lastIndex - float(gl_VertexID)) / s, 0.0);
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
}
