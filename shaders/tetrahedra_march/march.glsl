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
// normals are the field's gradient.
//
// Work groups of 8 x 8 x 8; invocations outside numCubes do nothing, so a dispatch of more
// or larger groups than the grid needs is fine.
//
// Cubes whose centre lies farther from the surface than MARCH_CULL_FACTOR half-diagonals
// are skipped after one evaluation: this assumes sdf grows no faster than that factor times
// the distance. A field that is no such bound defines MARCH_CULL_FACTOR 0.0 first.
#ifndef MARCH_CULL_FACTOR
#define MARCH_CULL_FACTOR 1.5
#endif

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

struct TetrahedraVertex {
    vec4 position;   // xyz, 1
    vec4 extra0;     // field value at the cube centre, cube edge, 0, 0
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

vec3 marchNormal(vec3 p, vec3 fallback)
{
    // Four evaluations on the corners of a tetrahedron around p.
    float e = cubeInfo.w * 0.2;
    const vec2 k = vec2(1.0, -1.0);
    vec3 g = k.xyy * sdf(p + k.xyy * e) + k.yyx * sdf(p + k.yyx * e) + k.yxy * sdf(p + k.yxy * e) +
             k.xxx * sdf(p + k.xxx * e);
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

void main()
{
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, numCubes)))
        return;
    int cube = cell.x + numCubes.x * (cell.y + numCubes.y * cell.z);
    if (cube >= marchCounts.length())
        return;

    float edge = cubeInfo.w;
    vec3 origin = cubeInfo.xyz + vec3(cell) * edge;
    marchWritten = 0;
    marchBase = (isPrefixSumPass == 0) ? marchCounts[cube] : 0;
    marchLimit = (isPrefixSumPass == 0) ? marchVertices.length() : 0;

    float centre = sdf(origin + vec3(0.5 * edge));
    marchExtra0 = vec4(centre, edge, 0.0, 0.0);
    marchExtra1 = vec4(vec3(cell), 0.0);
    bool far = MARCH_CULL_FACTOR > 0.0 && abs(centre) > MARCH_CULL_FACTOR * 0.8660254 * edge;

    if (!far) {
        vec3 p[8];
        float d[8];
        for (int i = 0; i < 8; ++i) {
            p[i] = origin + vec3(marchCorner[i]) * edge;
            d[i] = sdf(p[i]);
        }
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
            if (ni == 1 || ni == 3) {
                // One corner alone on its side: a triangle on its three edges.
                int lone = (ni == 1) ? inside[0] : outside[0];
                int o0 = (ni == 1) ? outside[0] : inside[0];
                int o1 = (ni == 1) ? outside[1] : inside[1];
                int o2 = (ni == 1) ? outside[2] : inside[2];
                vec3 a = marchEdge(p[lone], p[o0], d[lone], d[o0]);
                vec3 b = marchEdge(p[lone], p[o1], d[lone], d[o1]);
                vec3 c = marchEdge(p[lone], p[o2], d[lone], d[o2]);
                marchEmit(a, b, c, outward);
            } else {
                // Two and two: the quad on the four edges between the pairs.
                int i0 = inside[0], i1 = inside[1], o0 = outside[0], o1 = outside[1];
                vec3 a = marchEdge(p[i0], p[o0], d[i0], d[o0]);
                vec3 b = marchEdge(p[i0], p[o1], d[i0], d[o1]);
                vec3 c = marchEdge(p[i1], p[o1], d[i1], d[o1]);
                vec3 e = marchEdge(p[i1], p[o0], d[i1], d[o0]);
                marchEmit(a, b, c, outward);
                marchEmit(a, c, e, outward);
            }
        }
    }
    if (isPrefixSumPass == 1)
        marchCounts[cube] = marchWritten;
}
