// Normals of the marched vertices (after the field file): one invocation per record in
// groups of 64, over a (G, G, G) dispatch; invocations past numVertices do nothing.
// Joined after shaders/common/marched_vertex.glsl (MarchedVertex).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 1) buffer MarchedVertices { MarchedVertex marchedVertices[]; };

uniform uint numVertices;

void main()
{
    uvec3 n = gl_NumWorkGroups;
    uvec3 g = gl_WorkGroupID;
    uint group = (g.z * n.y + g.y) * n.x + g.x;
    uint index = group * 64u + gl_LocalInvocationIndex;
    if (index >= numVertices)
        return;
    vec3 p = marchedVertices[index].positionMaterial.xyz;
    marchedVertices[index].normal = vec4(fieldNormal(p), 0.0);
}
