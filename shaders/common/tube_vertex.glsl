// The knot tube's vertices read by index from a copy of the tube's vertex buffer in which
// each vertex is the one drawn in its place. Far more samples run round the section, and
// along the knot, than a small screen has pixels there, and every sliver of a triangle
// still costs the rasteriser a set-up and a 4 x 4 block of fragments: so only every few
// samples round a ring and every few rings are drawn (the last of each kept, where the
// seams are), and the triangles between two samples drawn as one have no area. The final
// scene makes the copy (FinalScene::thinnedTube); the tube's own buffer draws the mesh as
// it was built. The copy is read as a buffer texture (unit 14, BufferTextureUnitA): a
// texel fetch costs this vertex stage a fraction of a storage-buffer read. Vertex stage;
// stands on its own.
#ifndef VELMORA_TUBE_VERTEX_GLSL
#define VELMORA_TUBE_VERTEX_GLSL

struct TubeVertex {
    vec4 positionU;   // position, u (along the knot)
    vec4 normalV;     // surface normal, v (round the section)
};

layout(binding = 14) uniform samplerBuffer tubeTexels;

TubeVertex tubeVertex()
{
    return TubeVertex(texelFetch(tubeTexels, 2 * gl_VertexID), texelFetch(tubeTexels, 2 * gl_VertexID + 1));
}

#endif
