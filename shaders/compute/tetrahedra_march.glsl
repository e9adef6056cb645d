// One slab of the volume march (after the field file). A work group covers 4 x 4 x 4
// cells; the dispatch is (blocks along x, 1, blocks along z), so a slab is four cells
// thick. Each cell is split into six tetrahedra around its main diagonal and every
// tetrahedron whose corners straddle the surface gives one triangle (three cut edges) or
// two (four), 36 vertices at most per cell.
//
// Count pass (isPrefixSumPass 1): counts[cell] = the cell's vertex count.
// Emit pass (0): counts[cell] holds the cell's offset; the cell writes its vertices there,
// positions, material ids and texture coordinates; the normals pass fills the normals.
// cubeInfo: xyz the slab's lower corner (y is the slab's own), w the cell length.
//
// Every triangle winds counter-clockwise seen from outside, so its face normal points
// out of the surface (towards positive field values), whichever corners of its
// tetrahedron are inside.
//
// A field file may `#define MARCH_GRADIENT_BOUND g`, a bound on how fast its value changes
// per unit of distance (1 for a true distance). Then a cell whose centre value exceeds g
// times the half-diagonal cannot hold the surface and is skipped after that one
// evaluation. Without the define every cell is marched: a field scaled or stretched past
// any guess would otherwise lose the triangles of the cells it skipped.
//
// Joined after shaders/common/marched_vertex.glsl (MarchedVertex).
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(std430, binding = 1) buffer MarchedVertices { MarchedVertex marchedVertices[]; };
layout(std430, binding = 2) buffer MarchCounts { int marchCounts[]; };

uniform vec4 cubeInfo;
uniform int isPrefixSumPass;

// Corner offsets of a cube, in units of the cell length.
const vec3 CORNERS[8] = vec3[8](vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 1), vec3(0, 0, 1),
                                vec3(0, 1, 0), vec3(1, 1, 0), vec3(1, 1, 1), vec3(0, 1, 1));
const ivec4 TETRAHEDRA[6] = ivec4[6](ivec4(0, 1, 5, 6), ivec4(0, 5, 6, 4), ivec4(0, 1, 6, 2),
                                     ivec4(0, 4, 6, 7), ivec4(0, 3, 7, 6), ivec4(0, 3, 2, 6));
const ivec2 EDGES[6] = ivec2[6](ivec2(0, 1), ivec2(0, 2), ivec2(0, 3), ivec2(1, 2), ivec2(1, 3), ivec2(2, 3));

int signOf(float v) { return v < 0.0 ? -1 : (v > 0.0 ? 1 : 0); }

// An edge is cut when one end is inside (negative) and the other is not.
bool edgeCut(float fa, float fb)
{
    int sa = signOf(fa);
    int sb = signOf(fb);
    return min(sa, sb) == -1 && max(sa, sb) != -1;
}

// Bisection from the inside end, 32 halvings, so the root stays on the inside.
vec3 edgeRoot(vec3 a, vec3 b, float fa, float fb)
{
    bool aInside = signOf(fa) <= signOf(fb);
    vec3 root = aInside ? a : b;
    vec3 d = (aInside ? b : a) - root;
    for (int i = 0; i < 32; ++i) {
        vec3 p = root + d;
        float f = map(p);
        if (f <= 0.0 || isnan(f))
            root = p;
        d *= 0.5;
    }
    return root;
}

void writeVertex(uint index, vec3 p)
{
    marchedVertices[index].positionMaterial = vec4(p, mapMaterial(p));
    marchedVertices[index].normal = vec4(0.0);
    // Planar coordinates, one repeat per ten units, so the file has usable texture
    // coordinates without an unwrap of its own.
    marchedVertices[index].texCoord = vec4(p.x * 0.1 + p.y * 0.05, p.z * 0.1 + p.y * 0.05, 0.0, 0.0);
}

void main()
{
    uvec3 g = gl_WorkGroupID;
    uvec3 l = gl_LocalInvocationID;
    uint cell = (g.z * gl_NumWorkGroups.x + g.x) * 64u + gl_LocalInvocationIndex;
    vec3 cellIndex = vec3(g.x * 4u + l.x, l.y, g.z * 4u + l.z);
    vec3 origin = cubeInfo.xyz + cellIndex * cubeInfo.w;

#ifdef MARCH_GRADIENT_BOUND
    // Both passes take the same exit, so the counted cells are the emitted ones.
    float centre = map(origin + vec3(0.5 * cubeInfo.w));
    if (abs(centre) > float(MARCH_GRADIENT_BOUND) * 0.8660254 * cubeInfo.w) {
        if (isPrefixSumPass != 0)
            marchCounts[cell] = 0;
        return;
    }
#endif

    vec3 corner[8];
    float value[8];
    for (int i = 0; i < 8; ++i) {
        corner[i] = origin + CORNERS[i] * cubeInfo.w;
        value[i] = map(corner[i]);
    }

    if (isPrefixSumPass != 0) {
        int count = 0;
        for (int t = 0; t < 6; ++t) {
            int cuts = 0;
            for (int e = 0; e < 6; ++e)
                if (edgeCut(value[TETRAHEDRA[t][EDGES[e].x]], value[TETRAHEDRA[t][EDGES[e].y]]))
                    ++cuts;
            count += cuts == 3 ? 3 : (cuts == 4 ? 6 : 0);
        }
        marchCounts[cell] = count;
        return;
    }

    // The cut edges of all six tetrahedra first, then one bisection loop over them: a
    // single place that evaluates the field keeps the compiled shader small.
    vec3 edgeA[24];
    vec3 edgeB[24];
    float valueA[24];
    float valueB[24];
    int cutsOf[6];
    vec3 outward[6];
    int edges = 0;
    for (int t = 0; t < 6; ++t) {
        // From the inside corners' centre to the outside corners' centre: the side the
        // tetrahedron's triangles must face.
        vec3 ci = vec3(0.0), co = vec3(0.0);
        float ni = 0.0;
        for (int k = 0; k < 4; ++k) {
            bool inside = signOf(value[TETRAHEDRA[t][k]]) < 0;
            ci += inside ? corner[TETRAHEDRA[t][k]] : vec3(0.0);
            co += inside ? vec3(0.0) : corner[TETRAHEDRA[t][k]];
            ni += inside ? 1.0 : 0.0;
        }
        outward[t] = co / max(4.0 - ni, 1.0) - ci / max(ni, 1.0);
        int cuts = 0;
        for (int e = 0; e < 6; ++e) {
            int a = TETRAHEDRA[t][EDGES[e].x];
            int b = TETRAHEDRA[t][EDGES[e].y];
            if (edgeCut(value[a], value[b]) && cuts < 4) {
                edgeA[edges] = corner[a];
                edgeB[edges] = corner[b];
                valueA[edges] = value[a];
                valueB[edges] = value[b];
                ++edges;
                ++cuts;
            }
        }
        cutsOf[t] = cuts;
    }
    vec3 roots[24];
    for (int k = 0; k < edges; ++k)
        roots[k] = edgeRoot(edgeA[k], edgeB[k], valueA[k], valueB[k]);

    // Three cuts give one triangle (0, 1, 2), four give two (0, 2, 3) and (0, 3, 1), the
    // quad's cycle in the order the edges are found; each turned to face outwards.
    int order[36];
    int outputs = 0;
    int first = 0;
    for (int t = 0; t < 6; ++t) {
        int cuts = cutsOf[t];
        int triangles = cuts == 3 ? 1 : (cuts == 4 ? 2 : 0);
        for (int k = 0; k < triangles; ++k) {
            int a = first;
            int b = first + (cuts == 3 ? 1 : (k == 0 ? 2 : 3));
            int c = first + (cuts == 3 ? 2 : (k == 0 ? 3 : 1));
            if (dot(cross(roots[b] - roots[a], roots[c] - roots[a]), outward[t]) < 0.0) {
                int swap = b;
                b = c;
                c = swap;
            }
            order[outputs++] = a;
            order[outputs++] = b;
            order[outputs++] = c;
        }
        first += cuts;
    }
    uint next = uint(marchCounts[cell]);
    for (int k = 0; k < outputs; ++k)
        writeVertex(next + uint(k), roots[order[k]]);
}
