// Marching tetrahedra over a grid of cubes, one invocation per cube. Comes after the field
// file, which defines `float sdf(vec3 p)` (negative inside, a distance or a bound of it).
//
// isPrefixSumPass 1: counts[cube] = the vertices the cube emits (zero included), which of
// its corners lie inside, and the field's value and gradient at every grid corner.
// isPrefixSumPass 0: counts[] holds scanned offsets; the cube writes its vertices there,
// three per triangle, and never past the end of the bound output buffer. It reads the
// corners of the count pass and does not evaluate the field.
//
// Each cube is split into six tetrahedra around its diagonal from corner 0 to corner 7, the
// same split in every cube, so neighbouring cubes share their faces' triangulation and the
// surface closes. A tetrahedron with one or three corners inside gives one triangle, with
// two inside a quad as two triangles. Triangles wind counter-clockwise seen from outside.
// Normals are the field's gradient by central differences on the grid, interpolated along
// the cut edge like the position, so they are smooth from cube to cube.
//
// This compiler runs every branch of a shader, taken or not, and at least one turn of every
// loop; only a loop's further turns are skipped once no invocation of the batch needs them.
// So the dear work sits in loops whose turns are only what a cube needs: the field in one
// loop over the block's corners (the only place that calls it, so the compiler inlines it
// once), and the triangles in one loop over the cube's own triangles. A loop that no
// invocation should enter still writes memory in that one turn (seen here: the emit pass
// overwrote corners that other groups were reading), so every store also tests its pass.
//
// A field may define MARCH_FIELD_REACH(r), a bound on how much it changes between two points
// r apart. A block whose centre lies further from the surface than that, for r the reach to
// the block's corners, has every corner on one side: it is not evaluated corner by corner,
// and most blocks lie far from the surface.
//
// A field may define MARCH_PREPARE as a statement that works out what depends on its
// uniforms alone; it runs once per invocation before the first evaluation, where a guard
// inside the field would run it at every evaluation.
//
// Work groups of 8 x 8 x 8 cubes, run by 8 x 8 invocations, each of which takes one column of
// eight cubes along z. Fewer invocations mean fewer batches, and every batch pays one turn of
// each loop even when it has nothing to do: the emit pass's field loop, the count pass's
// triangle loop, and the triangle loop of the many blocks far from the surface. A batch's
// triangle loop runs as many turns as its busiest column has triangles, all eight cubes' in
// one loop.
// In the count pass a group evaluates the field once at each of the 11 x 11 x 11 corners of
// its block and the layer around it, into shared memory; the layer gives the central
// differences on the block's faces. A cube's vertex count follows from which of its corners
// lie inside. Cubes outside numCubes emit nothing, so a dispatch of more groups than the grid
// needs is fine.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

struct TetrahedraVertex {
    vec4 position;   // xyz, 1
    vec4 extra0;     // not written
    vec4 normal;     // xyz unit; w not written
    vec4 extra1;     // not written
};

layout(std430, binding = 1) writeonly buffer MarchVertices { TetrahedraVertex marchVertices[]; };
layout(std430, binding = 2) buffer MarchCounts { int marchCounts[]; };
// Per cube of a grid of up to 64^3: which of its corners lie inside (bit i for corner i).
// Per grid corner (numCubes + 1 per axis, x fastest): the field and its gradient per cube edge.
const int marchMaskCount = 262144;
const int marchBlockBit = 256;   // in a block's first cube: the block has triangles
layout(std430, binding = 3) buffer MarchCorners {
    int marchMasks[marchMaskCount];
    vec4 marchCorners[];
};

uniform vec4 cubeInfo;        // grid minimum corner, cube edge
uniform int isPrefixSumPass;
uniform ivec3 numCubes;
uniform int maxTetrahedras;

// 0 -> a -> b -> 7 along the cube's edges, one tetrahedron per order of the three axes;
// corner i of a cube sits at (i & 1, (i >> 1) & 1, i >> 2).
const ivec4 marchTetra[6] = ivec4[6](ivec4(0, 1, 3, 7), ivec4(0, 1, 5, 7), ivec4(0, 2, 3, 7),
                                     ivec4(0, 2, 6, 7), ivec4(0, 4, 5, 7), ivec4(0, 4, 6, 7));

shared float marchField[1331];   // 11^3: the block's corners and one layer around them
shared int marchBlockBusy;       // some cube of the block has triangles

ivec3 marchCornerOffset(int i) { return ivec3(i & 1, (i >> 1) & 1, i >> 2); }

int marchCornerIndex(ivec3 g) { return g.x + (numCubes.x + 1) * (g.y + (numCubes.y + 1) * g.z); }

vec4 marchCorner(ivec3 g)
{
    int i = marchCornerIndex(g);
    return (i >= 0 && i < marchCorners.length()) ? marchCorners[i] : vec4(1.0, 0.0, 0.0, 0.0);
}

// Triangles of a tetrahedron with `n` of its corners inside: 0, 1 or 2.
int marchTetraTriangles(int inMask, ivec4 t)
{
    int n = ((inMask >> t.x) & 1) + ((inMask >> t.y) & 1) + ((inMask >> t.z) & 1) + ((inMask >> t.w) & 1);
    return (n == 2) ? 2 : ((n == 1 || n == 3) ? 1 : 0);
}

// Triangles of the cube's first `tetras` tetrahedra. A loop of constant length, which the
// compiler unrolls and folds; one that stops at the uniform would run as a real loop.
int marchCubeTriangles(int inMask, int tetras)
{
    int n = 0;
    for (int t = 0; t < 6; ++t)
        n += (t < tetras) ? marchTetraTriangles(inMask, marchTetra[t]) : 0;
    return n;
}

// Which of the four corners (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) of layer z of the
// block lie inside, as the low four bits of a cube's mask.
int marchLayerMask(ivec2 xy, int z)
{
    int s = (xy.x + 1) + 11 * ((xy.y + 1) + 11 * (z + 1));
    return int(marchField[s] < 0.0) | (int(marchField[s + 1] < 0.0) << 1) | (int(marchField[s + 11] < 0.0) << 2) |
           (int(marchField[s + 12] < 0.0) << 3);
}

// The surface point on the edge between corners a and b (field values in .x, on opposite
// sides) and its unnormalised normal.
void marchEdge(vec3 pa, vec4 a, vec3 pb, vec4 b, out vec3 p, out vec3 n)
{
    float t = clamp(a.x / (a.x - b.x), 0.0, 1.0);
    p = mix(pa, pb, t);
    n = mix(a.yzw, b.yzw, t);
}

// Only what a draw reads, and the position's w, which tells a written record from the
// buffer's allocation. Each component stored costs every batch of invocations, the masked
// turn of the cubes without triangles included: the rest would be a tenth of the emit pass.
void marchWrite(int idx, vec3 p, vec3 n, vec3 fallback)
{
    if (isPrefixSumPass == 1 || idx < 0 || idx >= marchVertices.length())
        return;
    float l = dot(n, n);
    marchVertices[idx].position = vec4(p, 1.0);
    marchVertices[idx].normal.xyz = (l > 1e-20) ? n * inversesqrt(l) : fallback;
}

void main()
{
    ivec3 groupOrigin = ivec3(gl_WorkGroupID) * 8;
    if (any(greaterThanEqual(groupOrigin, numCubes)))
        return;
    float edge = cubeInfo.w;
    int lid = int(gl_LocalInvocationIndex);
    bool counting = isPrefixSumPass == 1;

    // The field on the block's corners and the layer around them (count pass only; the
    // emit pass runs one masked turn).
    int fieldEnd = counting ? 1331 : 0;
#ifdef MARCH_PREPARE
    MARCH_PREPARE;
#endif
    // A block wholly on one side of the surface: every corner takes the centre's side. With a
    // bound, the field loop's first turn is the centre, which every invocation evaluates for
    // itself, so that all agree on the block without waiting for each other; the emit pass
    // pays that turn anyway, masked or not.
    bool far = false;
    bool farInside = false;
    int fieldStart = lid;
#ifdef MARCH_FIELD_REACH
    fieldStart = lid - 64;
    // A hundredth more, for the rounding of the field's own sums.
    float reach = MARCH_FIELD_REACH(4.0 * 1.7320508 * edge) * 1.01 + 0.01;
#endif
    if (lid == 0)
        marchBlockBusy = 0;
    for (int c = fieldStart; c < fieldEnd; c += 64) {
        ivec3 k = (c < 0) ? ivec3(4) : ivec3(c % 11, (c / 11) % 11, c / 121) - 1;
        float value = sdf(cubeInfo.xyz + vec3(groupOrigin + k) * edge);
        if (c >= 0)
            marchField[c] = value;
#ifdef MARCH_FIELD_REACH
        if (c < 0) {
            far = counting && abs(value) > reach;
            farInside = value < 0.0;
            fieldEnd = far ? 0 : fieldEnd;
        }
#endif
    }
    barrier();

    // This invocation's column: cubes (x, y, z0 + s) for s = 0 .. 7.
    ivec2 column = ivec2(lid & 7, lid >> 3);
    int tetras = clamp(maxTetrahedras, 0, 6);
    // The emit pass walks the columns of a block with triangles only: the count pass marks
    // such a block in its first cube's mask, above the corner bits.
    int firstCube = groupOrigin.x + numCubes.x * (groupOrigin.y + numCubes.y * groupOrigin.z);
    bool firstKept = firstCube < marchMaskCount && firstCube < marchCounts.length();
    bool walk = counting || !firstKept || (marchMasks[firstCube] & marchBlockBit) != 0;
    int masks[8] = int[8](0, 0, 0, 0, 0, 0, 0, 0);
    int counts[8] = int[8](0, 0, 0, 0, 0, 0, 0, 0);
    int triangles = 0;
    int columnEnd = (walk && !far) ? 8 : 0;
    int lower = marchLayerMask(column, 0);
    for (int s = 0; s < columnEnd; ++s) {
        ivec3 local = ivec3(column, s);
        ivec3 cell = groupOrigin + local;
        int cube = cell.x + numCubes.x * (cell.y + numCubes.y * cell.z);
        bool inGrid = all(lessThan(cell, numCubes)) && cube < marchCounts.length();
        // The corners' signs: from the field in the count pass, kept for the emit pass (one
        // read there instead of eight). A cube past the masks' room emits nothing in either pass.
        bool kept = inGrid && cube < marchMaskCount;
        int inMask = 0;
        if (counting) {
            // The column's cubes share their layers: the top of one is the bottom of the next.
            int upper = marchLayerMask(column, s + 1);
            inMask = lower | (upper << 4);
            lower = upper;
            if (kept)
                marchMasks[cube] = inMask;
            else
                inMask = 0;
        } else {
            inMask = kept ? (marchMasks[cube] & 255) : 0;
        }
        int n = marchCubeTriangles(inMask, tetras);
        if (counting && inGrid)
            marchCounts[cube] = 3 * n;
        masks[s] = inMask;
        counts[s] = n;
        triangles += n;
    }

    // A far block's cubes, all on the side of its centre: no triangles, and nothing read of
    // the field, which was not evaluated.
    int farEnd = far ? 8 : 0;
    for (int s = 0; s < farEnd; ++s) {
        ivec3 cell = groupOrigin + ivec3(column, s);
        int cube = cell.x + numCubes.x * (cell.y + numCubes.y * cell.z);
        bool inGrid = all(lessThan(cell, numCubes)) && cube < marchCounts.length();
        if (counting && inGrid && cube < marchMaskCount)
            marchMasks[cube] = farInside ? 255 : 0;
        if (counting && inGrid)
            marchCounts[cube] = 0;
    }

    // Value and central-difference gradient of the block's own 9^3 corners, for the emit pass
    // (which must not write them: it reads them from other groups meanwhile). Only a block with
    // triangles needs them: a cube reads its own block's corners, and a corner on a face that
    // two blocks share comes out the same from either.
    if (triangles > 0)
        marchBlockBusy = 1;
    barrier();
    if (lid == 0 && counting && firstKept && marchBlockBusy != 0)
        marchMasks[firstCube] |= marchBlockBit;
    int cornerEnd = (counting && marchBlockBusy != 0) ? 729 : 0;
    for (int c = lid; c < cornerEnd; c += 64) {
        ivec3 k = ivec3(c % 9, (c / 9) % 9, c / 81);
        ivec3 g = groupOrigin + k;
        int s = (k.x + 1) + 11 * ((k.y + 1) + 11 * (k.z + 1));
        vec3 grad = 0.5 * vec3(marchField[s + 1] - marchField[s - 1], marchField[s + 11] - marchField[s - 11],
                               marchField[s + 121] - marchField[s - 121]);
        int i = marchCornerIndex(g);
        if (counting && all(lessThanEqual(g, numCubes)) && i < marchCorners.length())
            marchCorners[i] = vec4(marchField[s], grad);
    }

    int emit = counting ? 0 : triangles;
    int slot = 0;   // the column's cube of triangle k, and that cube's first triangle
    int slotFirst = 0;
    for (int k = 0; k < emit; ++k) {
        while (slot < 7 && k >= slotFirst + counts[slot]) {
            slotFirst += counts[slot];
            ++slot;
        }
        ivec3 cell = groupOrigin + ivec3(column, slot);
        int cube = cell.x + numCubes.x * (cell.y + numCubes.y * cell.z);
        int inMask = masks[slot];
        int kk = k - slotFirst;
        // Triangle kk of the cube: which tetrahedron, and which of its (up to) two triangles.
        int tt = 0;
        int sub = 0;
        int acc = 0;
        for (int t = 0; t < 6; ++t) {
            int tc = (t < tetras) ? marchTetraTriangles(inMask, marchTetra[t]) : 0;
            if (kk >= acc && kk < acc + tc) {
                tt = t;
                sub = kk - acc;
            }
            acc += tc;
        }
        vec3 origin = cubeInfo.xyz + vec3(cell) * edge;
        int base = marchCounts[cube] + 3 * kk;
        ivec4 q = marchTetra[tt];
        ivec4 ids = q;
        vec4 c0 = marchCorner(cell + marchCornerOffset(q.x));
        vec4 c1 = marchCorner(cell + marchCornerOffset(q.y));
        vec4 c2 = marchCorner(cell + marchCornerOffset(q.z));
        vec4 c3 = marchCorner(cell + marchCornerOffset(q.w));
        vec3 p0 = origin + vec3(marchCornerOffset(q.x)) * edge;
        vec3 p1 = origin + vec3(marchCornerOffset(q.y)) * edge;
        vec3 p2 = origin + vec3(marchCornerOffset(q.z)) * edge;
        vec3 p3 = origin + vec3(marchCornerOffset(q.w)) * edge;
        // Which corners are inside comes from the mask the count pass counted with, so the
        // triangles written are always the ones counted.
        bvec4 in4 = bvec4(((inMask >> q.x) & 1) != 0, ((inMask >> q.y) & 1) != 0, ((inMask >> q.z) & 1) != 0,
                          ((inMask >> q.w) & 1) != 0);
        int ni = int(in4.x) + int(in4.y) + int(in4.z) + int(in4.w);
        vec3 ci = (in4.x ? p0 : vec3(0.0)) + (in4.y ? p1 : vec3(0.0)) + (in4.z ? p2 : vec3(0.0)) +
                  (in4.w ? p3 : vec3(0.0));
        vec3 outward = (p0 + p1 + p2 + p3 - ci) / float(max(4 - ni, 1)) - ci / float(max(ni, 1));

        // Slots: the inside corners first, in order, then the outside ones.
        int r0 = in4.x ? 0 : ni;
        int r1 = in4.y ? int(in4.x) : ni + int(!in4.x);
        int r2 = in4.z ? int(in4.x) + int(in4.y) : ni + int(!in4.x) + int(!in4.y);
        int r3 = in4.w ? ni - 1 : 3;
        vec4 sv[4];
        vec3 sp[4];
        for (int s = 0; s < 4; ++s) {
            sv[s] = (r0 == s) ? c0 : ((r1 == s) ? c1 : ((r2 == s) ? c2 : c3));
            sp[s] = (r0 == s) ? p0 : ((r1 == s) ? p1 : ((r2 == s) ? p2 : p3));
        }
        // The triangle's three edges as slot pairs: one corner alone on its side gives the
        // triangle on its three edges; two and two the quad on the four edges between the pairs.
        ivec3 ea, eb;
        if (ni == 1) {
            ea = ivec3(0, 0, 0);
            eb = ivec3(1, 2, 3);
        } else if (ni == 3) {
            ea = ivec3(3, 3, 3);
            eb = ivec3(0, 1, 2);
        } else if (sub == 0) {
            ea = ivec3(0, 0, 1);
            eb = ivec3(2, 3, 3);
        } else {
            ea = ivec3(0, 1, 1);
            eb = ivec3(2, 3, 2);
        }
        vec3 v[3];
        vec3 n[3];
        for (int e = 0; e < 3; ++e) {
            vec4 a = sv[0], b = sv[0];
            vec3 pa = sp[0], pb = sp[0];
            for (int s = 1; s < 4; ++s) {
                if (ea[e] == s) {
                    a = sv[s];
                    pa = sp[s];
                }
                if (eb[e] == s) {
                    b = sv[s];
                    pb = sp[s];
                }
            }
            marchEdge(pa, a, pb, b, v[e], n[e]);
        }
        vec3 face = cross(v[1] - v[0], v[2] - v[0]);
        bool flip = dot(face, outward) < 0.0;
        float fl = dot(face, face);
        vec3 fn = (fl > 0.0) ? face * inversesqrt(fl) * (flip ? -1.0 : 1.0) : safeNormalize(outward);
        int idx = base;
        marchWrite(idx, v[0], n[0], fn);
        marchWrite(idx + 1, flip ? v[2] : v[1], flip ? n[2] : n[1], fn);
        marchWrite(idx + 2, flip ? v[1] : v[2], flip ? n[1] : n[2], fn);
    }
}
