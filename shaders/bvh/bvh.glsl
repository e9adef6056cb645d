// The bounding-volume hierarchy a scene's particle pass may collide with: the node array
// on storage binding 12, the triangles on 10 and their index order on 11. Nodes are
// axis-aligned boxes; a leaf (count > 0) covers `count` entries of the index array from
// `first`, an inner node's children are `first` and `first + 1`. Buffers the owner did
// not fill read as empty: bvhNodeCount() is then 0 and bvhHit() finds nothing.
#ifndef VELMORA_BVH_GLSL
#define VELMORA_BVH_GLSL

struct BvhNode {
    vec4 lo;     // xyz minimum corner, w: first child or first index (as a float)
    vec4 hi;     // xyz maximum corner, w: entry count, 0 for an inner node
};

struct BvhTriangle {
    vec4 p0, p1, p2;
};

layout(std430, binding = 12) readonly buffer BvhNodes { BvhNode bvhNodes[]; };
layout(std430, binding = 10) readonly buffer BvhTriangles { BvhTriangle bvhTriangles[]; };
layout(std430, binding = 11) readonly buffer BvhIndices { uint bvhIndices[]; };

int bvhNodeCount() { return bvhNodes.length(); }

// Slab test: the entry distance of the ray into the box, or -1 when it misses.
float bvhBoxEntry(vec3 o, vec3 invDir, vec3 lo, vec3 hi)
{
    vec3 t0 = (lo - o) * invDir, t1 = (hi - o) * invDir;
    vec3 tmin = min(t0, t1), tmax = max(t0, t1);
    float enter = max(max(tmin.x, tmin.y), max(tmin.z, 0.0));
    float leave = min(min(tmax.x, tmax.y), tmax.z);
    return enter <= leave ? enter : -1.0;
}

// Moeller-Trumbore: distance along d (unit) to the triangle, or -1.
float bvhTriangleHit(vec3 o, vec3 d, BvhTriangle t)
{
    vec3 e1 = t.p1.xyz - t.p0.xyz, e2 = t.p2.xyz - t.p0.xyz;
    vec3 p = cross(d, e2);
    float det = dot(e1, p);
    if (abs(det) < 1e-8)
        return -1.0;
    float inv = 1.0 / det;
    vec3 s = o - t.p0.xyz;
    float u = dot(s, p) * inv;
    vec3 q = cross(s, e1);
    float v = dot(d, q) * inv;
    float dist = dot(e2, q) * inv;
    return (u >= 0.0 && v >= 0.0 && u + v <= 1.0 && dist >= 0.0) ? dist : -1.0;
}

// Nearest hit within maxDist along the unit direction d; -1 when nothing is hit.
float bvhHit(vec3 o, vec3 d, float maxDist)
{
    if (bvhNodeCount() == 0)
        return -1.0;
    vec3 invDir = 1.0 / (abs(d) + vec3(1e-12)) * sign(d + vec3(1e-30));
    int stack[32];
    int top = 0;
    stack[top++] = 0;
    float best = -1.0;
    while (top > 0) {
        BvhNode n = bvhNodes[stack[--top]];
        float enter = bvhBoxEntry(o, invDir, n.lo.xyz, n.hi.xyz);
        if (enter < 0.0 || enter > maxDist || (best >= 0.0 && enter > best))
            continue;
        int first = int(n.lo.w), count = int(n.hi.w);
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                uint idx = bvhIndices[first + i];
                if (idx >= uint(bvhTriangles.length()))
                    continue;
                float h = bvhTriangleHit(o, d, bvhTriangles[idx]);
                if (h >= 0.0 && h <= maxDist && (best < 0.0 || h < best))
                    best = h;
            }
        } else if (top < 31 && first + 1 < bvhNodeCount()) {
            stack[top++] = first;
            stack[top++] = first + 1;
        }
    }
    return best;
}

#endif
