// A static mesh as the mesh drawing helper feeds it (positionAttrib, found by name) in the
// light's view: its world position, from which the fragment takes the distance to the
// light. Vertex stage; stands on its own. The program's own vertex file calls
// staticMeshLightVertex() from its main.
//
// Provides: staticMeshLightVertex; the input, uniforms (toScreen, toWorld) and output
// (worldPos) above it.
#ifndef VELMORA_STATIC_MESH_LIGHT_VERTEX_GLSL
#define VELMORA_STATIC_MESH_LIGHT_VERTEX_GLSL

in vec3 positionAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;

out vec3 worldPos;

void staticMeshLightVertex()
{
    worldPos = (toWorld * vec4(positionAttrib, 1.0)).xyz;
    gl_Position = toScreen * vec4(positionAttrib, 1.0);
}

#endif
