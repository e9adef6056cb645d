// The volume march's vertex record (MarchedVertex of toolkit/geometry/MarchedObj.hpp), 48
// bytes a vertex, for every stage. A type only: each pass declares the block that holds the
// vertices itself. No inputs, outputs or uniforms; stands on its own anywhere in a file list.
//
// Provides: MarchedVertex.
#ifndef VELMORA_MARCHED_VERTEX_GLSL
#define VELMORA_MARCHED_VERTEX_GLSL

struct MarchedVertex {
    vec4 positionMaterial;   // xyz position, w material id
    vec4 normal;             // xyz normal
    vec4 texCoord;           // xy texture coordinate
};

#endif
