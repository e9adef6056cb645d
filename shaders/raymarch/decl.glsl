// Declarations shared by every stage (vertex, tessellation, geometry, fragment, compute):
// constants and small pure helpers, no inputs, outputs or uniforms. It stands on its own
// and may come before or after noise.glsl, hg_sdf.glsl and knobs.glsl in any order; the
// constants, which hg_sdf.glsl needs as well, are guarded so whichever comes first
// declares them.
//
// Provides: PI, TAU, PHI, saturate, square, luminance, linearToSrgb, srgbToLinear, remap,
// rotate2, rotationMatrix, lookAtMatrix, safeNormalize.
#ifndef VELMORA_DECL_GLSL
#define VELMORA_DECL_GLSL

#ifndef VELMORA_CONSTANTS
#define VELMORA_CONSTANTS
const float PI = 3.14159265358979323846;
const float TAU = 6.28318530717958647692;
const float PHI = 1.61803398874989484820;
#endif

float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec2 saturate(vec2 x) { return clamp(x, vec2(0.0), vec2(1.0)); }
vec3 saturate(vec3 x) { return clamp(x, vec3(0.0), vec3(1.0)); }
vec4 saturate(vec4 x) { return clamp(x, vec4(0.0), vec4(1.0)); }
float square(float x) { return x * x; }
vec2 square(vec2 x) { return x * x; }
vec3 square(vec3 x) { return x * x; }

// Relative luminance of linear Rec. 709 / sRGB primaries.
float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// The sRGB transfer curve, both ways (componentwise, for values in [0, 1]).
vec3 linearToSrgb(vec3 c)
{
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 srgbToLinear(vec3 c)
{
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

// x from [a, b] to [c, d], not clamped; a == b gives c.
float remap(float x, float a, float b, float c, float d)
{
    float t = (b != a) ? (x - a) / (b - a) : 0.0;
    return c + (d - c) * t;
}

// Counter-clockwise rotation of a 2D vector by angle a (radians): rotate2(a) * v.
mat2 rotate2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// Right-handed rotation about a (normalised here) axis; a zero axis gives the identity.
mat3 rotationMatrix(vec3 axis, float angle)
{
    float len = length(axis);
    if (len <= 0.0)
        return mat3(1.0);
    vec3 a = axis / len;
    float s = sin(angle);
    float c = cos(angle);
    float oc = 1.0 - c;
    return mat3(oc * a.x * a.x + c,       oc * a.x * a.y + a.z * s, oc * a.z * a.x - a.y * s,
                oc * a.x * a.y - a.z * s, oc * a.y * a.y + c,       oc * a.y * a.z + a.x * s,
                oc * a.z * a.x + a.y * s, oc * a.y * a.z - a.x * s, oc * a.z * a.z + c);
}

// Camera basis looking from eye to target: columns right, up, forward (forward = +z of the
// result, so rays are lookAtMatrix(...) * vec3(uv, focal)).
mat3 lookAtMatrix(vec3 eye, vec3 target, vec3 up)
{
    vec3 f = normalize(target - eye);
    vec3 r = cross(f, up);
    r = (dot(r, r) > 0.0) ? normalize(r) : vec3(1.0, 0.0, 0.0);
    vec3 u = cross(r, f);
    return mat3(r, u, f);
}

// Normalisation that leaves a zero vector at zero instead of producing NaN.
vec3 safeNormalize(vec3 v)
{
    float l = dot(v, v);
    return (l > 0.0) ? v * inversesqrt(l) : vec3(0.0);
}

#endif
