// Signed distance functions, domain operators and combination operators for ray marching
// and meshing, usable in every stage (no inputs, outputs or uniforms). Stands on its own
// and may come before or after decl.glsl, noise.glsl and knobs.glsl.
//
// Conventions: primitives are centred at the origin, f* return a signed distance (negative
// inside); p* change the domain in place (inout) and return the cell they chose where that
// is useful; fOp* combine two distances; r is a rounding or blending radius.
//
// Primitives: fSphere, fPlane, fBox, fBoxCheap, fBox2, fBox2Cheap, fRoundBox, fCylinder,
//   fCapsule (vertical and segment), fLineSegment, fTorus, fCircle, fDisc, fCone,
//   fOctahedron, fHexagonPrism, fEllipsoidApprox
// Domain: pR, pR45, pMod1, pModMirror1, pModInterval1, pMod2, pModMirror2, pMod3,
//   pModPolar, pMirror, pMirrorOctant
// Operators: fOpUnion, fOpIntersection, fOpDifference, fOpUnionRound, fOpIntersectionRound,
//   fOpDifferenceRound, fOpUnionSoft, fOpUnionChamfer, fOpIntersectionChamfer,
//   fOpDifferenceChamfer, fOpPipe, fOpEngrave, fOpGroove, fOpTongue
#ifndef VELMORA_HG_SDF_GLSL
#define VELMORA_HG_SDF_GLSL

// TAU is needed below; the guard lets decl.glsl declare the same constants in either order.
#ifndef VELMORA_CONSTANTS
#define VELMORA_CONSTANTS
const float PI = 3.14159265358979323846;
const float TAU = 6.28318530717958647692;
const float PHI = 1.61803398874989484820;
#endif

// Sign that is never 0, so mirrored cells never collapse onto the mirror plane.
float sgn(float x) { return (x < 0.0) ? -1.0 : 1.0; }
vec2 sgn(vec2 v) { return vec2(sgn(v.x), sgn(v.y)); }
vec3 sgn(vec3 v) { return vec3(sgn(v.x), sgn(v.y), sgn(v.z)); }

float vmax(vec2 v) { return max(v.x, v.y); }
float vmax(vec3 v) { return max(max(v.x, v.y), v.z); }
float vmin(vec2 v) { return min(v.x, v.y); }
float vmin(vec3 v) { return min(min(v.x, v.y), v.z); }

// ---------------------------------------------------------------------------------------
// Primitives

float fSphere(vec3 p, float r) { return length(p) - r; }

// Plane through the point dist * n (n normalised), positive on the side n points to.
float fPlane(vec3 p, vec3 n, float dist) { return dot(p, n) - dist; }

// Box of half-extents b: exact outside and inside.
float fBox(vec3 p, vec3 b)
{
    vec3 d = abs(p) - b;
    return length(max(d, vec3(0.0))) + vmax(min(d, vec3(0.0)));
}

// Box of half-extents b: exact inside and on the faces, an underestimate near the edges.
float fBoxCheap(vec3 p, vec3 b) { return vmax(abs(p) - b); }

float fBox2(vec2 p, vec2 b)
{
    vec2 d = abs(p) - b;
    return length(max(d, vec2(0.0))) + vmax(min(d, vec2(0.0)));
}

float fBox2Cheap(vec2 p, vec2 b) { return vmax(abs(p) - b); }

// Box of half-extents b with its edges rounded by r (the outer size stays b).
float fRoundBox(vec3 p, vec3 b, float r) { return fBox(p, b - vec3(r)) - r; }

// Cylinder along y of radius r and half-height h.
float fCylinder(vec3 p, float r, float h)
{
    vec2 d = vec2(length(p.xz) - r, abs(p.y) - h);
    return length(max(d, vec2(0.0))) + vmax(min(d, vec2(0.0)));
}

// Capsule along y: radius r, the straight part from y = -c to y = c.
float fCapsule(vec3 p, float r, float c)
{
    vec3 q = vec3(p.x, p.y - clamp(p.y, -c, c), p.z);
    return length(q) - r;
}

// Distance to the segment a-b.
float fLineSegment(vec3 p, vec3 a, vec3 b)
{
    vec3 ab = b - a;
    float len2 = dot(ab, ab);
    float t = (len2 > 0.0) ? clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return length(p - a - ab * t);
}

// Capsule around the segment a-b.
float fCapsule(vec3 p, vec3 a, vec3 b, float r) { return fLineSegment(p, a, b) - r; }

// Torus in the xz plane: tube radius smallRadius, ring radius largeRadius.
float fTorus(vec3 p, float smallRadius, float largeRadius)
{
    return length(vec2(length(p.xz) - largeRadius, p.y)) - smallRadius;
}

// Circle of radius r in the xz plane (an infinitely thin ring).
float fCircle(vec3 p, float r) { return length(vec2(p.y, length(p.xz) - r)); }

// Disc of radius r in the xz plane (infinitely thin).
float fDisc(vec3 p, float r)
{
    float l = length(p.xz) - r;
    return (l < 0.0) ? abs(p.y) : length(vec2(p.y, l));
}

// Solid cone along +y: base of the given radius at y = 0, apex at y = height.
float fCone(vec3 p, float radius, float height)
{
    // Work in the (distance from axis, height) half-plane against the triangle
    // (0,0) - (radius,0) - (0,height).
    vec2 q = vec2(length(p.xz), p.y);
    vec2 apex = vec2(0.0, height);
    vec2 edge = vec2(radius, -height);                 // apex to the base rim
    vec2 toQ = q - apex;
    float t = clamp(dot(toQ, edge) / dot(edge, edge), 0.0, 1.0);
    vec2 onSlant = toQ - edge * t;                     // to the nearest point of the slanted side
    vec2 onBase = vec2(q.x - clamp(q.x, 0.0, radius), q.y);   // to the nearest point of the base
    float d = sqrt(min(dot(onSlant, onSlant), dot(onBase, onBase)));
    // Inside when above the base and below the slanted side.
    bool inside = (q.y > 0.0) && (edge.x * toQ.y - edge.y * toQ.x < 0.0);
    return inside ? -d : d;
}

// Octahedron |x| + |y| + |z| = r (a bound, exact on the faces).
float fOctahedron(vec3 p, float r) { return (dot(abs(p), vec3(1.0)) - r) * 0.57735026918962576451; }

// Hexagonal prism along z: apothem h.x, half-length h.y.
float fHexagonPrism(vec3 p, vec2 h)
{
    vec3 q = abs(p);
    float hex = max(q.x * 0.86602540378443864676 + q.y * 0.5, q.y) - h.x;
    return max(hex, q.z - h.y);
}

// Ellipsoid of radii r: a cheap approximation, good near the surface.
float fEllipsoidApprox(vec3 p, vec3 r)
{
    float k0 = length(p / r);
    float k1 = length(p / (r * r));
    return (k1 > 0.0) ? k0 * (k0 - 1.0) / k1 : -vmin(r);
}

// ---------------------------------------------------------------------------------------
// Domain operators

// Rotates p by angle a (radians), counter-clockwise seen from the positive third axis.
void pR(inout vec2 p, float a) { p = cos(a) * p + sin(a) * vec2(-p.y, p.x); }

// Rotation by 45 degrees, cheaper than pR.
void pR45(inout vec2 p) { p = (p + vec2(-p.y, p.x)) * 0.70710678118654752440; }

// Repeats space along one axis in cells of the given size; returns the cell index.
float pMod1(inout float p, float size)
{
    float half_ = size * 0.5;
    float c = floor((p + half_) / size);
    p = mod(p + half_, size) - half_;
    return c;
}

// As pMod1, every other cell mirrored, so the pattern is seamless across cell borders.
float pModMirror1(inout float p, float size)
{
    float half_ = size * 0.5;
    float c = floor((p + half_) / size);
    p = mod(p + half_, size) - half_;
    p *= mod(c, 2.0) * 2.0 - 1.0;
    return c;
}

// As pMod1, but only cells start..stop repeat; the end cells extend outwards.
float pModInterval1(inout float p, float size, float start, float stop)
{
    float half_ = size * 0.5;
    float c = floor((p + half_) / size);
    p = mod(p + half_, size) - half_;
    if (c > stop) {
        p += size * (c - stop);
        c = stop;
    }
    if (c < start) {
        p += size * (c - start);
        c = start;
    }
    return c;
}

vec2 pMod2(inout vec2 p, vec2 size)
{
    vec2 c = floor((p + size * 0.5) / size);
    p = mod(p + size * 0.5, size) - size * 0.5;
    return c;
}

vec2 pModMirror2(inout vec2 p, vec2 size)
{
    vec2 half_ = size * 0.5;
    vec2 c = floor((p + half_) / size);
    p = mod(p + half_, size) - half_;
    p *= mod(c, vec2(2.0)) * 2.0 - vec2(1.0);
    return c;
}

vec3 pMod3(inout vec3 p, vec3 size)
{
    vec3 c = floor((p + size * 0.5) / size);
    p = mod(p + size * 0.5, size) - size * 0.5;
    return c;
}

// Repeats space around the origin in the given number of angular sectors; the first sector
// is centred on the positive first axis. Returns the sector index.
float pModPolar(inout vec2 p, float repetitions)
{
    float angle = TAU / repetitions;
    float a = atan(p.y, p.x) + angle * 0.5;
    float r = length(p);
    float c = floor(a / angle);
    a = mod(a, angle) - angle * 0.5;
    p = vec2(cos(a), sin(a)) * r;
    // The sector opposite the first one, seen from both sides, is one sector.
    if (abs(c) >= repetitions * 0.5)
        c = abs(c);
    return c;
}

// Mirrors at the plane p = dist (and -dist); returns the side (-1 or 1).
float pMirror(inout float p, float dist)
{
    float s = sgn(p);
    p = abs(p) - dist;
    return s;
}

// Mirrors into the first quadrant offset by dist, and across its diagonal.
vec2 pMirrorOctant(inout vec2 p, vec2 dist)
{
    vec2 s = sgn(p);
    pMirror(p.x, dist.x);
    pMirror(p.y, dist.y);
    if (p.y > p.x)
        p.xy = p.yx;
    return s;
}

// ---------------------------------------------------------------------------------------
// Combinations

float fOpUnion(float a, float b) { return min(a, b); }
float fOpIntersection(float a, float b) { return max(a, b); }
float fOpDifference(float a, float b) { return max(a, -b); }

// Union with a quarter-circle fillet of radius r where the surfaces meet.
float fOpUnionRound(float a, float b, float r)
{
    vec2 u = max(vec2(r - a, r - b), vec2(0.0));
    return max(r, min(a, b)) - length(u);
}

float fOpIntersectionRound(float a, float b, float r)
{
    vec2 u = max(vec2(r + a, r + b), vec2(0.0));
    return min(-r, max(a, b)) + length(u);
}

float fOpDifferenceRound(float a, float b, float r) { return fOpIntersectionRound(a, -b, r); }

// Smooth minimum (polynomial): blends the two shapes over a width of r.
float fOpUnionSoft(float a, float b, float r)
{
    if (r <= 0.0)
        return min(a, b);
    float h = max(r - abs(a - b), 0.0) / r;
    return min(a, b) - h * h * r * 0.25;
}

// Union with a 45-degree chamfer of size r.
float fOpUnionChamfer(float a, float b, float r)
{
    return min(min(a, b), (a - r + b) * 0.70710678118654752440);
}

float fOpIntersectionChamfer(float a, float b, float r)
{
    return max(max(a, b), (a + r + b) * 0.70710678118654752440);
}

float fOpDifferenceChamfer(float a, float b, float r) { return fOpIntersectionChamfer(a, -b, r); }

// A pipe of radius r along the intersection curve of the two surfaces.
float fOpPipe(float a, float b, float r) { return length(vec2(a, b)) - r; }

// Engraves b into a: a groove of depth r along the outline of b.
float fOpEngrave(float a, float b, float r)
{
    return max(a, (a + r - abs(b)) * 0.70710678118654752440);
}

// Cuts a groove of width rb and depth ra into a along b.
float fOpGroove(float a, float b, float ra, float rb) { return max(a, min(a + ra, rb - abs(b))); }

// Adds a tongue (ridge) of width rb and height ra onto a along b.
float fOpTongue(float a, float b, float ra, float rb) { return min(a, max(a - ra, abs(b) - rb)); }

#endif
