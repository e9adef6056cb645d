// Hashes and noise for every stage (no inputs, outputs or uniforms). Stands on its own and
// may come before or after decl.glsl, hg_sdf.glsl and knobs.glsl.
//
// Hashes are integer based (no sin()), so they give the same values on every driver and at
// every magnitude. Provides:
//   uint  hashU(uint), hashU(uvec2), hashU(uvec3)       32-bit hashes
//   float hash11(float), hash12(vec2), hash13(vec3)      [0, 1) from the bits of the input
//   vec2  hash22(vec2); vec3 hash33(vec3)                [0, 1)^n
//   float valueNoise(vec2), valueNoise(vec3)             [0, 1], smooth
//   float gradientNoise(vec2), gradientNoise(vec3)       about [-1, 1], smooth, 0 at lattice points
//   float snoise(vec3)                                   = gradientNoise(vec3)
//   float fbm(vec3 p, int octaves)                       sum of octaves of gradientNoise, about [-1, 1]
//   vec3  noiseVec3(vec3)                                three decorrelated gradient noises
//   vec3  curlNoise(vec3)                                divergence-free field (curl of noiseVec3)
#ifndef VELMORA_NOISE_GLSL
#define VELMORA_NOISE_GLSL

uint hashU(uint x)
{
    // A 32-bit integer mixer with good avalanche (xorshift-multiply rounds).
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

uint hashU(uvec2 v) { return hashU(v.x ^ hashU(v.y + 0x9e3779b9u)); }
uint hashU(uvec3 v) { return hashU(v.x ^ hashU(v.y ^ hashU(v.z + 0x9e3779b9u) + 0x85ebca6bu)); }

float uintToUnit(uint h) { return float(h >> 8) * (1.0 / 16777216.0); }

float hash11(float p) { return uintToUnit(hashU(floatBitsToUint(p))); }
float hash12(vec2 p) { return uintToUnit(hashU(floatBitsToUint(p))); }
float hash13(vec3 p) { return uintToUnit(hashU(floatBitsToUint(p))); }

vec2 hash22(vec2 p)
{
    uint h = hashU(floatBitsToUint(p));
    return vec2(uintToUnit(h), uintToUnit(hashU(h)));
}

vec3 hash33(vec3 p)
{
    uint h = hashU(floatBitsToUint(p));
    uint h2 = hashU(h);
    return vec3(uintToUnit(h), uintToUnit(h2), uintToUnit(hashU(h2)));
}

// Lattice values and gradients from integer cell coordinates.
float latticeValue(ivec2 c) { return uintToUnit(hashU(uvec2(c))); }
float latticeValue(ivec3 c) { return uintToUnit(hashU(uvec3(c))); }

vec2 latticeGradient(ivec2 c)
{
    float a = uintToUnit(hashU(uvec2(c) + uvec2(0x68e31da4u, 0xb5297a4du))) * 6.28318530717958647692;
    return vec2(cos(a), sin(a));
}

vec3 latticeGradient(ivec3 c)
{
    // Uniform on the sphere: z uniform in [-1, 1], azimuth uniform.
    uint h = hashU(uvec3(c) + uvec3(0x68e31da4u, 0xb5297a4du, 0x1b56c4e9u));
    float z = uintToUnit(h) * 2.0 - 1.0;
    float a = uintToUnit(hashU(h)) * 6.28318530717958647692;
    float r = sqrt(max(1.0 - z * z, 0.0));
    return vec3(r * cos(a), r * sin(a), z);
}

vec2 quinticFade(vec2 t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
vec3 quinticFade(vec3 t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

float valueNoise(vec2 p)
{
    vec2 fl = floor(p);
    ivec2 i = ivec2(fl);
    vec2 u = quinticFade(p - fl);
    float a = latticeValue(i);
    float b = latticeValue(i + ivec2(1, 0));
    float c = latticeValue(i + ivec2(0, 1));
    float d = latticeValue(i + ivec2(1, 1));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float valueNoise(vec3 p)
{
    vec3 fl = floor(p);
    ivec3 i = ivec3(fl);
    vec3 u = quinticFade(p - fl);
    float v000 = latticeValue(i);
    float v100 = latticeValue(i + ivec3(1, 0, 0));
    float v010 = latticeValue(i + ivec3(0, 1, 0));
    float v110 = latticeValue(i + ivec3(1, 1, 0));
    float v001 = latticeValue(i + ivec3(0, 0, 1));
    float v101 = latticeValue(i + ivec3(1, 0, 1));
    float v011 = latticeValue(i + ivec3(0, 1, 1));
    float v111 = latticeValue(i + ivec3(1, 1, 1));
    return mix(mix(mix(v000, v100, u.x), mix(v010, v110, u.x), u.y),
               mix(mix(v001, v101, u.x), mix(v011, v111, u.x), u.y), u.z);
}

float gradientNoise(vec2 p)
{
    vec2 fl = floor(p);
    ivec2 i = ivec2(fl);
    vec2 f = p - fl;
    vec2 u = quinticFade(f);
    float a = dot(latticeGradient(i), f);
    float b = dot(latticeGradient(i + ivec2(1, 0)), f - vec2(1.0, 0.0));
    float c = dot(latticeGradient(i + ivec2(0, 1)), f - vec2(0.0, 1.0));
    float d = dot(latticeGradient(i + ivec2(1, 1)), f - vec2(1.0, 1.0));
    // Unit gradients reach at most about 0.7; scale to about [-1, 1].
    return 1.41 * mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float gradientNoise(vec3 p)
{
    vec3 fl = floor(p);
    ivec3 i = ivec3(fl);
    vec3 f = p - fl;
    vec3 u = quinticFade(f);
    float v000 = dot(latticeGradient(i), f);
    float v100 = dot(latticeGradient(i + ivec3(1, 0, 0)), f - vec3(1.0, 0.0, 0.0));
    float v010 = dot(latticeGradient(i + ivec3(0, 1, 0)), f - vec3(0.0, 1.0, 0.0));
    float v110 = dot(latticeGradient(i + ivec3(1, 1, 0)), f - vec3(1.0, 1.0, 0.0));
    float v001 = dot(latticeGradient(i + ivec3(0, 0, 1)), f - vec3(0.0, 0.0, 1.0));
    float v101 = dot(latticeGradient(i + ivec3(1, 0, 1)), f - vec3(1.0, 0.0, 1.0));
    float v011 = dot(latticeGradient(i + ivec3(0, 1, 1)), f - vec3(0.0, 1.0, 1.0));
    float v111 = dot(latticeGradient(i + ivec3(1, 1, 1)), f - vec3(1.0, 1.0, 1.0));
    return 1.15 * mix(mix(mix(v000, v100, u.x), mix(v010, v110, u.x), u.y),
                      mix(mix(v001, v101, u.x), mix(v011, v111, u.x), u.y), u.z);
}

float snoise(vec3 p) { return gradientNoise(p); }

float fbm(vec3 p, int octaves)
{
    float sum = 0.0;
    float amp = 0.5;
    float norm = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * gradientNoise(p);
        norm += amp;
        // Each octave is also rotated a little so lattice directions do not line up.
        p = mat3(0.00, 0.80, 0.60, -0.80, 0.36, -0.48, -0.60, -0.48, 0.64) * p * 2.03;
        amp *= 0.5;
    }
    return norm > 0.0 ? sum / norm : 0.0;
}

vec3 noiseVec3(vec3 p)
{
    return vec3(gradientNoise(p), gradientNoise(p + vec3(31.416, -47.853, 12.793)),
                gradientNoise(p + vec3(-19.157, 83.229, -61.341)));
}

vec3 curlNoise(vec3 p)
{
    // Curl of a vector potential by central differences: no sinks or sources, so particles
    // advected by it swirl without bunching up.
    const float e = 0.05;
    vec3 dx = vec3(e, 0.0, 0.0);
    vec3 dy = vec3(0.0, e, 0.0);
    vec3 dz = vec3(0.0, 0.0, e);
    vec3 px0 = noiseVec3(p - dx), px1 = noiseVec3(p + dx);
    vec3 py0 = noiseVec3(p - dy), py1 = noiseVec3(p + dy);
    vec3 pz0 = noiseVec3(p - dz), pz1 = noiseVec3(p + dz);
    float x = (py1.z - py0.z) - (pz1.y - pz0.y);
    float y = (pz1.x - pz0.x) - (px1.z - px0.z);
    float z = (px1.y - px0.y) - (py1.x - py0.x);
    return vec3(x, y, z) / (2.0 * e);
}

#endif
