// A static mesh as the mesh drawing helper feeds it (positionAttrib, normalAttrib,
// texCoordAttrib, found by name) on its way into the G-buffer: its world position and
// normal and its texture coordinate. Vertex stage; stands on its own. The program's own
// vertex file calls staticMeshVertex() from its main and adds what else its fragment
// stage reads.
//
// Provides: staticMeshVertex; the inputs, uniforms (toScreen, toWorld, normalToWorld) and
// outputs (worldPos, worldNormal, uv) above it.
#ifndef VELMORA_STATIC_MESH_VERTEX_GLSL
#define VELMORA_STATIC_MESH_VERTEX_GLSL

in vec3 positionAttrib;
in vec3 normalAttrib;
in vec2 texCoordAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;
uniform mat4 normalToWorld;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;

void staticMeshVertex()
{
    worldPos = (toWorld * vec4(positionAttrib, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib, 0.0)).xyz;
    uv = texCoordAttrib;
    gl_Position = toScreen * vec4(positionAttrib, 1.0);
}

#endif
