// The knot tube's vertices read by index, so that one vertex can stand in for its
// neighbours. Far more samples run round the section, and along the knot, than a small
// screen has pixels there, and every sliver of a triangle still costs the rasteriser a
// set-up and a 4 x 4 block of fragments: so only every tubeStride.x-th sample round a ring
// and every tubeStride.y-th ring are drawn (the last of each kept, where the seams are),
// and the triangles between two samples drawn as one have no area. A stride of 1 draws
// the mesh as it was built.
struct TubeVertex {
    vec4 positionU;   // position, u (along the knot)
    vec4 normalV;     // surface normal, v (round the section)
};

layout(std430, binding = 0) readonly buffer TubeVertices { TubeVertex tubeVertices[]; };

uniform int ringSize;      // vertices a ring
uniform int ringCount;     // rings along the knot
uniform ivec2 tubeStride;  // samples a drawn vertex stands for, round a ring and along the knot

// The kept sample at or before i of a row 0 .. last. Integer division by a value the
// compiler does not know runs lane by lane on the processor that shades vertices here; the
// quotient of an index (below 2^20) by a count (below 2^10) is exact in floating point
// from the middle of its unit, so the divisions go through a reciprocal.
int tubeQuotient(int i, int d)
{
    return int((float(i) + 0.5) / float(d));
}

int tubeKept(int i, int stride, int last)
{
    return (stride <= 1 || i >= last) ? i : tubeQuotient(i, stride) * stride;
}

TubeVertex tubeVertex()
{
    int size = max(ringSize, 1);
    int r = tubeQuotient(gl_VertexID, size);
    int k = gl_VertexID - r * size;
    int kept = tubeKept(r, tubeStride.y, max(ringCount, 1) - 1) * size + tubeKept(k, tubeStride.x, size - 1);
    return tubeVertices[kept];
}
