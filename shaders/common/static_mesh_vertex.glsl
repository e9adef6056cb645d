// A static mesh as the mesh drawing helper feeds it (positionAttrib, normalAttrib,
// texCoordAttrib, found by name) on its way into the G-buffer: its world position and
// normal, its texture coordinate, and its place in the light's clip space for the
// fragment's shadow lookup. Vertex stage; stands on its own. The program's own vertex file
// calls staticMeshVertex() from its main.
//
// Provides: staticMeshVertex; the inputs, uniforms (toScreen, toWorld, normalToWorld,
// toLightScreen) and outputs (worldPos, worldNormal, uv, lightClip) above it.
#ifndef VELMORA_STATIC_MESH_VERTEX_GLSL
#define VELMORA_STATIC_MESH_VERTEX_GLSL

in vec3 positionAttrib;
in vec3 normalAttrib;
in vec2 texCoordAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;
uniform mat4 normalToWorld;
uniform mat4 toLightScreen;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;
out vec4 lightClip;

void staticMeshVertex()
{
    vec4 w = toWorld * vec4(positionAttrib, 1.0);
    worldPos = w.xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib, 0.0)).xyz;
    uv = texCoordAttrib;
    lightClip = toLightScreen * w;
    gl_Position = toScreen * vec4(positionAttrib, 1.0);
}

#endif
