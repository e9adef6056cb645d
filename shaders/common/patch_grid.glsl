// The under-water scene's instanced quad patches, drawn without a vertex buffer: patch
// gl_InstanceID of a numInstancesX x numInstancesX grid centred on the origin, corner
// gl_VertexID (0 to 3) of it. Vertex stage; stands on its own.
//
// Provides: numInstancesX, sideHalfLength (uniforms); patchCorner.
#ifndef VELMORA_PATCH_GRID_GLSL
#define VELMORA_PATCH_GRID_GLSL

uniform int numInstancesX;
uniform float sideHalfLength;

// This vertex's corner, for patches of the given side lying in the plane y = height.
vec3 patchCorner(float side, float height)
{
    int n = max(numInstancesX, 1);
    int ix = gl_InstanceID % n;
    int iz = gl_InstanceID / n;
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 cell = (vec2(ix, iz) - float(n) * 0.5 + corner) * side;
    return vec3(cell.x, height, cell.y);
}

#endif
