// The knot tube's vertices read by index, so that one vertex can stand in for its
// neighbours. Far more samples run round the section, and along the knot, than a small
// screen has pixels there, and every sliver of a triangle still costs the rasteriser a
// set-up and a 4 x 4 block of fragments: so only every tubeStride.x-th sample round a ring
// and every tubeStride.y-th ring are drawn (the last of each kept, where the seams are),
// and the triangles between two samples drawn as one have no area. A stride of 1 draws
// the mesh as it was built. Comes after common/grid_thinning.glsl.
struct TubeVertex {
    vec4 positionU;   // position, u (along the knot)
    vec4 normalV;     // surface normal, v (round the section)
};

layout(std430, binding = 0) readonly buffer TubeVertices { TubeVertex tubeVertices[]; };

uniform int ringSize;      // vertices a ring
uniform int ringCount;     // rings along the knot
uniform ivec2 tubeStride;  // samples a drawn vertex stands for, round a ring and along the knot

TubeVertex tubeVertex()
{
    int size = max(ringSize, 1);
    int r = gridQuotient(gl_VertexID, size);
    int k = gl_VertexID - r * size;
    int kept = thinnedGridSample(r, tubeStride.y, 0, max(ringCount, 1) - 1) * size +
               thinnedGridSample(k, tubeStride.x, 0, size - 1);
    return tubeVertices[kept];
}
