// Marching tetrahedra over a grid of cubes, one invocation per cube. Comes after the field
// file, which defines `float sdf(vec3 p)` (negative inside, a distance or a bound of it).
//
// isPrefixSumPass 1: counts[cube] = the vertices the cube emits (zero included).
// isPrefixSumPass 0: counts[] holds scanned offsets; the cube writes its vertices there,
// three per triangle, and never past the end of the bound output buffer.
//
// Each cube is split into six tetrahedra around its diagonal from corner 0 to corner 6, the
// same split in every cube, so neighbouring cubes share their faces' triangulation and the
// surface closes. A tetrahedron with one or three corners inside gives one triangle, with
// two inside a quad as two triangles. Triangles wind counter-clockwise seen from outside;
// normals are the field's gradient at each vertex.
//
// Work groups of 8 x 8 x 8 cubes. A group first evaluates the field once at each of the
// 9 x 9 x 9 corners of its block into shared memory, so a corner costs one evaluation, not
// the eight of the cubes around it; only the vertices' normals evaluate the field again.
// Cubes outside numCubes emit nothing, so a dispatch of more groups than the grid needs is
// fine (groups wholly outside return at once).
//
// A field may define MARCH_LIPSCHITZ (before this file) as a bound on how fast it changes
// per unit of distance, a constant or an expression of its uniforms: a group whose block
// centre lies farther from the surface than that allows then skips its evaluations and
// emits nothing.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

struct TetrahedraVertex {
    vec4 position;   // xyz, 1
    vec4 extra0;     // cube edge, 0, 0, 0
    vec4 normal;     // xyz unit, 0
    vec4 extra1;     // grid coordinate of the cube, 0
};

layout(std430, binding = 1) writeonly buffer MarchVertices { TetrahedraVertex marchVertices[]; };
layout(std430, binding = 2) buffer MarchCounts { int marchCounts[]; };

uniform vec4 cubeInfo;        // grid minimum corner, cube edge
uniform int isPrefixSumPass;
uniform ivec3 numCubes;
uniform int maxTetrahedras;

const ivec3 marchCorner[8] = ivec3[8](ivec3(0, 0, 0), ivec3(1, 0, 0), ivec3(1, 1, 0), ivec3(0, 1, 0),
                                      ivec3(0, 0, 1), ivec3(1, 0, 1), ivec3(1, 1, 1), ivec3(0, 1, 1));
// 0 -> a -> b -> 6 along the cube's edges, one tetrahedron per order of the three axes.
const ivec4 marchTetra[6] = ivec4[6](ivec4(0, 1, 2, 6), ivec4(0, 1, 5, 6), ivec4(0, 3, 2, 6),
                                     ivec4(0, 3, 7, 6), ivec4(0, 4, 5, 6), ivec4(0, 4, 7, 6));

vec3 marchOrigin;

// The field's gradient at p from four evaluations on the corners of a small tetrahedron;
// only emitted vertices pay for it.
vec3 marchNormal(vec3 p, vec3 fallback)
{
    // One call site of sdf in a loop: the compiler inlines every call, and each copy of
    // the field costs compile time at start-up.
    const vec3 offsets[4] = vec3[4](vec3(1.0, -1.0, -1.0), vec3(-1.0, -1.0, 1.0), vec3(-1.0, 1.0, -1.0),
                                    vec3(1.0, 1.0, 1.0));
    float e = cubeInfo.w * 0.2;
    vec3 g = vec3(0.0);
    for (int i = 0; i < 4; ++i)
        g += offsets[i] * sdf(p + offsets[i] * e);
    float l = dot(g, g);
    return (l > 1e-20) ? g * inversesqrt(l) : fallback;
}

vec3 marchEdge(vec3 pa, vec3 pb, float da, float db)
{
    float t = da / (da - db);
    return mix(pa, pb, clamp(t, 0.0, 1.0));
}

int marchBase;
int marchWritten;
int marchLimit;
vec4 marchExtra0;
vec4 marchExtra1;

void marchEmit(vec3 a, vec3 b, vec3 c, vec3 outward)
{
    vec3 face = cross(b - a, c - a);
    if (dot(face, outward) < 0.0) {
        vec3 t = b;
        b = c;
        c = t;
        face = -face;
    }
    if (isPrefixSumPass == 0) {
        float fl = dot(face, face);
        vec3 fn = (fl > 0.0) ? face * inversesqrt(fl) : safeNormalize(outward);
        vec3 p[3] = vec3[3](a, b, c);
        for (int i = 0; i < 3; ++i) {
            int idx = marchBase + marchWritten + i;
            if (idx < 0 || idx >= marchLimit)
                continue;
            marchVertices[idx].position = vec4(p[i], 1.0);
            marchVertices[idx].extra0 = marchExtra0;
            marchVertices[idx].normal = vec4(marchNormal(p[i], fn), 0.0);
            marchVertices[idx].extra1 = marchExtra1;
        }
    }
    marchWritten += 3;
}

shared float marchCornerValues[729];
shared bool marchQuarterNear[8];

void main()
{
    ivec3 groupOrigin = ivec3(gl_WorkGroupID) * 8;
    if (any(greaterThanEqual(groupOrigin, numCubes)))
        return;
    float edge = cubeInfo.w;
#ifdef MARCH_LIPSCHITZ
    {
        // Every invocation of the group takes the same branch: same point, same value.
        float bound = MARCH_LIPSCHITZ;
        float centre = sdf(cubeInfo.xyz + (vec3(groupOrigin) + 4.0) * edge);
        if (bound > 0.0 && abs(centre) > bound * 6.9282032 * edge * 1.02) {
            ivec3 cell = ivec3(gl_GlobalInvocationID);
            if (isPrefixSumPass == 1 && all(lessThan(cell, numCubes))) {
                int cube = cell.x + numCubes.x * (cell.y + numCubes.y * cell.z);
                if (cube < marchCounts.length())
                    marchCounts[cube] = 0;
            }
            return;
        }
    }
#endif
    int lid = int(gl_LocalInvocationIndex);
#ifdef MARCH_LIPSCHITZ
    // The same test on the block's eight 4 x 4 x 4 quarters: corners only far quarters
    // touch are not evaluated, and the cubes of far quarters emit nothing.
    if (lid < 8) {
        ivec3 q = ivec3(lid & 1, (lid >> 1) & 1, lid >> 2);
        float bound = MARCH_LIPSCHITZ;
        float centre = sdf(cubeInfo.xyz + (vec3(groupOrigin + q * 4) + 2.0) * edge);
        marchQuarterNear[lid] = !(bound > 0.0 && abs(centre) > bound * 3.4641016 * edge * 1.02);
    }
    barrier();
#else
    if (lid < 8)
        marchQuarterNear[lid] = true;
    barrier();
#endif
    for (int c = lid; c < 729; c += 512) {
        ivec3 k = ivec3(c % 9, (c / 9) % 9, c / 81);
        // Quarter 0 along an axis holds corners 0..4, quarter 1 corners 4..8.
        ivec3 lo = ivec3(greaterThan(k, ivec3(4)));
        ivec3 hi = ivec3(greaterThanEqual(k, ivec3(4)));
        bool needed = false;
        for (int qz = lo.z; qz <= hi.z; ++qz)
            for (int qy = lo.y; qy <= hi.y; ++qy)
                for (int qx = lo.x; qx <= hi.x; ++qx)
                    needed = needed || marchQuarterNear[qx + 2 * qy + 4 * qz];
        marchCornerValues[c] = needed ? sdf(cubeInfo.xyz + vec3(groupOrigin + k) * edge) : 1.0;
    }
    barrier();

    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, numCubes)))
        return;
    int cube = cell.x + numCubes.x * (cell.y + numCubes.y * cell.z);
    if (cube >= marchCounts.length())
        return;

    ivec3 local = ivec3(gl_LocalInvocationID);
    ivec3 quarter = local >> 2;
    bool near = marchQuarterNear[quarter.x + 2 * quarter.y + 4 * quarter.z];
    float d[8];
    int inMask = 0;
    for (int i = 0; i < 8; ++i) {
        ivec3 k = local + marchCorner[i];
        d[i] = marchCornerValues[k.x + 9 * (k.y + 9 * k.z)];
        if (d[i] < 0.0)
            inMask |= 1 << i;
    }
    marchWritten = 0;
    if (near && inMask != 0 && inMask != 255) {
        vec3 origin = cubeInfo.xyz + vec3(cell) * edge;
        marchOrigin = origin;
        marchBase = (isPrefixSumPass == 0) ? marchCounts[cube] : 0;
        marchLimit = (isPrefixSumPass == 0) ? marchVertices.length() : 0;
        marchExtra0 = vec4(edge, 0.0, 0.0, 0.0);
        marchExtra1 = vec4(vec3(cell), 0.0);
        vec3 p[8];
        for (int i = 0; i < 8; ++i)
            p[i] = origin + vec3(marchCorner[i]) * edge;
        int tetras = clamp(maxTetrahedras, 0, 6);
        for (int t = 0; t < tetras; ++t) {
            ivec4 q = marchTetra[t];
            int ids[4] = int[4](q.x, q.y, q.z, q.w);
            int inside[4];
            int outside[4];
            int ni = 0;
            int no = 0;
            for (int k = 0; k < 4; ++k) {
                if (d[ids[k]] < 0.0)
                    inside[ni++] = ids[k];
                else
                    outside[no++] = ids[k];
            }
            if (ni == 0 || ni == 4)
                continue;
            vec3 ci = vec3(0.0);
            vec3 co = vec3(0.0);
            for (int k = 0; k < ni; ++k)
                ci += p[inside[k]];
            for (int k = 0; k < no; ++k)
                co += p[outside[k]];
            vec3 outward = co / float(no) - ci / float(ni);
            // Up to two triangles, emitted from one place (see marchNormal).
            vec3 tri[6];
            int nt;
            if (ni == 1 || ni == 3) {
                // One corner alone on its side: a triangle on its three edges.
                int lone = (ni == 1) ? inside[0] : outside[0];
                int o0 = (ni == 1) ? outside[0] : inside[0];
                int o1 = (ni == 1) ? outside[1] : inside[1];
                int o2 = (ni == 1) ? outside[2] : inside[2];
                tri[0] = marchEdge(p[lone], p[o0], d[lone], d[o0]);
                tri[1] = marchEdge(p[lone], p[o1], d[lone], d[o1]);
                tri[2] = marchEdge(p[lone], p[o2], d[lone], d[o2]);
                nt = 1;
            } else {
                // Two and two: the quad on the four edges between the pairs.
                int i0 = inside[0], i1 = inside[1], o0 = outside[0], o1 = outside[1];
                vec3 a = marchEdge(p[i0], p[o0], d[i0], d[o0]);
                vec3 c = marchEdge(p[i1], p[o1], d[i1], d[o1]);
                tri[0] = a;
                tri[1] = marchEdge(p[i0], p[o1], d[i0], d[o1]);
                tri[2] = c;
                tri[3] = a;
                tri[4] = c;
                tri[5] = marchEdge(p[i1], p[o0], d[i1], d[o0]);
                nt = 2;
            }
            for (int k = 0; k < nt; ++k)
                marchEmit(tri[3 * k], tri[3 * k + 1], tri[3 * k + 2], outward);
        }
    }
    if (isPrefixSumPass == 1)
        marchCounts[cube] = marchWritten;
}
