// The star-section ribbon tubes (ribbonVertex: position and u, normal and v). The head of
// each tube is where the drawn range ends: lastIndex is the first vertex after it, so the
// distance in vertices from there says how far back from the head a vertex is. Comes after
// shaders/common/ribbon_vertex.glsl, which reads the vertex.

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform float lastIndex;

out vec3 worldPos;
out vec3 worldNormal;
out float profileV;
out float headGlow;

// Vertices per ring are a few hundred: this many vertices back is about thirty rings.
const float GLOW_VERTICES = 6300.0;

void main()
{
    int id = ribbonVertexIndex();
    RibbonVertex v = ribbonVertexAt(id);
    worldPos = (posToWorld * vec4(v.posU.xyz, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(v.normalV.xyz, 0.0)).xyz;
    profileV = v.normalV.w;
    float back = max(lastIndex - float(id), 0.0);
    headGlow = exp(-back / GLOW_VERTICES);
    gl_Position = toScreen * vec4(v.posU.xyz, 1.0);
}
