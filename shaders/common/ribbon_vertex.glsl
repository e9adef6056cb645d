// The tube's vertex records, read by index so that a vertex can take the record of the kept
// ring before it: with ringStride k only every k-th ring of the tube and the stretch's two
// ends (firstRing, endRing) are drawn, and the strips between lose their area; round each
// kept ring its section stride does the same with the samples. Both views include this
// file, each with the strides of its own eye. A vertex that stands for itself keeps its
// attributes: on this rasteriser they arrive cheaper than a read of the buffer, which only
// the dropped vertices need. The buffer is read as a buffer texture (unit 14,
// BufferTextureUnitA), two texels a vertex: a texel fetch costs this vertex stage a
// fraction of a storage-buffer read. Vertex stage, after grid_thinning.glsl.
#ifndef VELMORA_RIBBON_VERTEX_GLSL
#define VELMORA_RIBBON_VERTEX_GLSL

layout(location = 0) in vec4 posAttrib;
layout(location = 1) in vec4 normalAttrib;

struct RibbonVertex {
    vec4 posU;      // position, u (along the path)
    vec4 normalV;   // normal, v (round the section)
};
layout(binding = 14) uniform samplerBuffer ribbonTexels;

uniform int ringSize;
uniform int ringStride;
uniform int firstRing;
uniform int endRing;
// Round each kept ring of the stretch: every sectionStrides[ring - firstRing]-th sample and
// the last, for the first sectionRings rings; the rest keep every sample. The list is as
// long as RibbonSectionRings on the CPU.
const int SECTION_RINGS = 128;
uniform int sectionStrides[SECTION_RINGS];
uniform int sectionRings;

// The rule of grid_thinning.glsl (which comes first) on the rings of the stretch and
// on the samples round each kept ring.
int ribbonVertexIndex()
{
    int id = gl_VertexID;
    if (ringSize < 1)
        return id;
    int ring = gridQuotient(id, ringSize);
    int kept = thinnedGridSample(ring, ringStride, firstRing, endRing);
    int slot = kept - firstRing;
    int section = slot >= 0 && slot < min(sectionRings, SECTION_RINGS) ? sectionStrides[slot] : 1;
    return kept * ringSize + thinnedGridSample(id - ring * ringSize, section, 0, ringSize - 1);
}

RibbonVertex ribbonVertexAt(int id)
{
    if (id == gl_VertexID)
        return RibbonVertex(posAttrib, normalAttrib);
    return RibbonVertex(texelFetch(ribbonTexels, 2 * id), texelFetch(ribbonTexels, 2 * id + 1));
}

#endif
