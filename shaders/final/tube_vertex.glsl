// The knot tube's vertices read by index, so that one vertex can stand in for its neighbours
// round the section. Far more samples run round the section than a small screen has pixels
// there, and every sliver of a triangle still costs the rasteriser a set-up and a 4 x 4 block
// of fragments: so only every ringStride-th sample (and the ring's last, where the seam is)
// is drawn, and the triangles between two samples of one stretch have no area. The rings
// along the knot stay as they are. A stride of 1 draws the mesh as it was built.
struct TubeVertex {
    vec4 positionU;   // position, u (along the knot)
    vec4 normalV;     // surface normal, v (round the section)
};

layout(std430, binding = 0) readonly buffer TubeVertices { TubeVertex tubeVertices[]; };

uniform int ringSize;     // vertices a ring
uniform int ringStride;   // section samples a drawn vertex stands for

TubeVertex tubeVertex()
{
    int id = gl_VertexID;
    int size = max(ringSize, 1);
    int k = id % size;
    int kept = (k == size - 1) ? k : k - k % max(ringStride, 1);
    return tubeVertices[id - k + kept];
}
