// Sphere tracing of a distance field, for every stage that marches one (fragment and
// compute). The field file defines the two functions declared here; it may come before
// or after this file, since a GLSL prototype lets either order compile. No inputs,
// outputs or uniforms.
//
// Provides: marchRay, fieldNormal, softShadow, ambientOcclusion, cameraRay, intersectBox,
// boxEdgeDistance.
#ifndef VELMORA_RAYMARCH_GLSL
#define VELMORA_RAYMARCH_GLSL

// Signed distance at p, negative inside.
float map(vec3 p);
// Material id of the surface near p (its integer part names the material).
float mapMaterial(vec3 p);

const int RAYMARCH_MAX_STEPS = 160;
const float RAYMARCH_EPSILON = 0.0015;

// Distance along rd to the surface, or -1 when the ray leaves [0, tMax] without a hit.
float marchRay(vec3 ro, vec3 rd, float tMax)
{
    float t = 0.0;
    for (int i = 0; i < RAYMARCH_MAX_STEPS; ++i) {
        float d = map(ro + rd * t);
        if (d < RAYMARCH_EPSILON * max(t, 1.0))
            return t;
        t += d * 0.9;
        if (t > tMax)
            break;
    }
    return -1.0;
}

// Unit gradient by the tetrahedral four-tap difference; zero where the field is flat.
vec3 fieldNormal(vec3 p)
{
    const float e = 0.0015;
    const vec2 k = vec2(1.0, -1.0);
    vec3 g = k.xyy * map(p + k.xyy * e) + k.yyx * map(p + k.yyx * e) + k.yxy * map(p + k.yxy * e) +
             k.xxx * map(p + k.xxx * e);
    float len = length(g);
    return len > 0.0 ? g / len : vec3(0.0);
}

// Penumbra towards a light along l: 1 lit, 0 shadowed.
float softShadow(vec3 p, vec3 l, float tMin, float tMax, float hardness)
{
    float lit = 1.0;
    float t = tMin;
    for (int i = 0; i < 48 && t < tMax; ++i) {
        float d = map(p + l * t);
        if (d < 0.0005)
            return 0.0;
        lit = min(lit, hardness * d / t);
        t += clamp(d, 0.02, 0.5);
    }
    return clamp(lit, 0.0, 1.0);
}

// Five probes along the normal: 1 open, towards 0 in creases.
float ambientOcclusion(vec3 p, vec3 n)
{
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 5; ++i) {
        float h = 0.06 * float(i);
        occ += w * max(h - map(p + n * h), 0.0);
        w *= 0.7;
    }
    return clamp(1.0 - 3.0 * occ, 0.0, 1.0);
}

// Ray through a pixel: the forward vector as given (its length acts as the focal length
// of a 70 degree lens), horizontal and vertical unit vectors; aspect = width / height.
vec3 cameraRay(vec2 fragCoord, vec2 windowSize, vec3 horizontal, vec3 vertical, vec3 direction)
{
    vec2 uv = (fragCoord / max(windowSize, vec2(1.0))) * 2.0 - 1.0;
    float aspect = windowSize.x / max(windowSize.y, 1.0);
    const float tanHalfFov = 0.7002075;   // tan(35 degrees)
    vec3 d = direction + (uv.x * aspect * horizontal + uv.y * vertical) * tanHalfFov * length(direction);
    float len = length(d);
    return len > 0.0 ? d / len : vec3(0.0, 0.0, -1.0);
}

// Slab test; true with the entry and exit distances when the ray meets the box.
bool intersectBox(vec3 ro, vec3 rd, vec3 lo, vec3 hi, out float tNear, out float tFar)
{
    vec3 inv = 1.0 / rd;
    vec3 t0 = (lo - ro) * inv;
    vec3 t1 = (hi - ro) * inv;
    vec3 tMin = min(t0, t1);
    vec3 tMax = max(t0, t1);
    tNear = max(max(tMin.x, tMin.y), tMin.z);
    tFar = min(min(tMax.x, tMax.y), tMax.z);
    return tFar >= max(tNear, 0.0);
}

// Distance from a point on a box's surface to the nearest of its twelve edges.
float boxEdgeDistance(vec3 p, vec3 lo, vec3 hi)
{
    vec3 d = min(abs(p - lo), abs(p - hi));
    // On a face one component is ~0; the edge distance is the smaller of the other two.
    vec3 s = vec3(min(d.y, d.z), min(d.x, d.z), min(d.x, d.y));
    float face = min(min(d.x, d.y), d.z);
    return face == d.x ? s.x : (face == d.y ? s.y : s.z);
}

#endif
