// Marching tetrahedra for the mesh generator, compiled as a unit of its own and linked with
// the library units and the field's unit, which defines `float sdf(vec3 p)` (negative
// inside). One invocation per cube in groups of 4 x 4 x 4; invocations outside numCubes
// do nothing.
//
// isPrefixSumPass 1: counts[cube] = the vertices the cube emits (zero included), cube =
//   x + nx (y + ny z), so the grid's counts are the first nx ny nz entries.
// isPrefixSumPass 0: counts[] holds the scanned offsets; the cube writes its triangles there,
//   never past the end of the bound vertex buffer.
//
// Each cube is split into the six tetrahedra around its diagonal from (0, 0, 0) to
// (1, 1, 1), the same split as the other marchers, so their triangle counts agree. One or
// three corners inside give a triangle, two a quad as two triangles; triangles wind
// counter-clockwise seen from outside and the normals are the field's gradient.
//
// A field may bound how fast its value changes per unit of distance (1 for a true distance)
// with `#define MARCH_GRADIENT_BOUND g`; the generator reads it from the field's text and
// sends it as "marchGradientBound". A cube whose centre value exceeds g half-diagonals is
// then skipped after that one evaluation. Without one the uniform is 0 and every cube is
// marched: skipping on a guessed bound loses the cubes of a field that grows faster.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

float sdf(vec3 p);
vec3 safeNormalize(vec3 v);

struct GeneratedVertex {
    vec4 position;   // xyz, w: the field value at the cube centre
    vec4 normal;     // xyz unit, w: the cube edge
};

layout(std430, binding = 1) writeonly buffer GeneratedVertices { GeneratedVertex genVertices[]; };
layout(std430, binding = 2) buffer GeneratedCounts { int genCounts[]; };

uniform vec4 cubeInfo;        // grid minimum corner, cube edge
uniform int isPrefixSumPass;
uniform ivec3 numCubes;
uniform float marchGradientBound;   // 0: no bound, march every cube

const ivec3 genCorner[8] = ivec3[8](ivec3(0, 0, 0), ivec3(1, 0, 0), ivec3(1, 1, 0), ivec3(0, 1, 0),
                                    ivec3(0, 0, 1), ivec3(1, 0, 1), ivec3(1, 1, 1), ivec3(0, 1, 1));
const ivec4 genTetra[6] = ivec4[6](ivec4(0, 1, 2, 6), ivec4(0, 1, 5, 6), ivec4(0, 3, 2, 6),
                                   ivec4(0, 3, 7, 6), ivec4(0, 4, 5, 6), ivec4(0, 4, 7, 6));

int genBase;
int genWritten;
int genLimit;
vec2 genExtra;

vec3 genNormal(vec3 p, vec3 fallback)
{
    float e = cubeInfo.w * 0.1;
    vec3 g = vec3(sdf(p + vec3(e, 0, 0)) - sdf(p - vec3(e, 0, 0)), sdf(p + vec3(0, e, 0)) - sdf(p - vec3(0, e, 0)),
                  sdf(p + vec3(0, 0, e)) - sdf(p - vec3(0, 0, e)));
    return dot(g, g) > 1e-20 ? normalize(g) : fallback;
}

vec3 genEdge(vec3 pa, vec3 pb, float da, float db) { return mix(pa, pb, clamp(da / (da - db), 0.0, 1.0)); }

void genEmit(vec3 a, vec3 b, vec3 c, vec3 outward)
{
    if (dot(cross(b - a, c - a), outward) < 0.0) {
        vec3 t = b;
        b = c;
        c = t;
    }
    if (isPrefixSumPass == 0) {
        vec3 fallback = safeNormalize(outward);
        vec3 p[3] = vec3[3](a, b, c);
        for (int i = 0; i < 3; ++i) {
            int idx = genBase + genWritten + i;
            if (idx < 0 || idx >= genLimit)
                continue;
            genVertices[idx].position = vec4(p[i], genExtra.x);
            genVertices[idx].normal = vec4(genNormal(p[i], fallback), genExtra.y);
        }
    }
    genWritten += 3;
}

void main()
{
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, numCubes)))
        return;
    int cube = cell.x + numCubes.x * (cell.y + numCubes.y * cell.z);
    if (cube >= genCounts.length())
        return;
    float edge = cubeInfo.w;
    vec3 origin = cubeInfo.xyz + vec3(cell) * edge;
    genWritten = 0;
    genBase = (isPrefixSumPass == 0) ? genCounts[cube] : 0;
    genLimit = (isPrefixSumPass == 0) ? genVertices.length() : 0;

    float centre = sdf(origin + vec3(0.5 * edge));
    genExtra = vec2(centre, edge);
    bool far = marchGradientBound > 0.0 && abs(centre) > marchGradientBound * 0.8660254 * edge;
    vec3 p[8];
    float d[8];
    for (int i = 0; i < 8 && !far; ++i) {
        p[i] = origin + vec3(genCorner[i]) * edge;
        d[i] = sdf(p[i]);
    }
    for (int t = 0; t < 6 && !far; ++t) {
        int ids[4] = int[4](genTetra[t].x, genTetra[t].y, genTetra[t].z, genTetra[t].w);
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
        vec3 ci = vec3(0.0), co = vec3(0.0);
        for (int k = 0; k < ni; ++k)
            ci += p[inside[k]];
        for (int k = 0; k < no; ++k)
            co += p[outside[k]];
        vec3 outward = co / float(no) - ci / float(ni);
        if (ni != 2) {
            int lone = (ni == 1) ? inside[0] : outside[0];
            int o0 = (ni == 1) ? outside[0] : inside[0];
            int o1 = (ni == 1) ? outside[1] : inside[1];
            int o2 = (ni == 1) ? outside[2] : inside[2];
            genEmit(genEdge(p[lone], p[o0], d[lone], d[o0]), genEdge(p[lone], p[o1], d[lone], d[o1]),
                    genEdge(p[lone], p[o2], d[lone], d[o2]), outward);
        } else {
            int i0 = inside[0], i1 = inside[1], o0 = outside[0], o1 = outside[1];
            vec3 a = genEdge(p[i0], p[o0], d[i0], d[o0]);
            vec3 b = genEdge(p[i0], p[o1], d[i0], d[o1]);
            vec3 c = genEdge(p[i1], p[o1], d[i1], d[o1]);
            vec3 e = genEdge(p[i1], p[o0], d[i1], d[o0]);
            genEmit(a, b, c, outward);
            genEmit(a, c, e, outward);
        }
    }
    if (isPrefixSumPass == 1)
        genCounts[cube] = genWritten;
}
