// Moves the logo's particles. Each particle keeps its offset from its rest position on the
// logo's surface; the offset
//   - is rescaled by dtCurlRatioUniform, the change of the curl step since the previous
//     frame, so the cloud widens and narrows with the track at once;
//   - turns about an axis that varies smoothly over the logo, so neighbours swirl together;
//   - relaxes, across that axis, towards a radius proportional to the curl step, and along
//     it towards zero: with a step of 0 every particle returns to the logo, and with any
//     step the cloud stays bounded, so the logo survives the whole scene;
//   - drifts along a curl-noise field (divergence free, so the cloud neither clumps nor
//     thins out).
// Of each record (MeshParticle, from shaders/common/particle_records.glsl, joined before
// this file) only the position (and u with it) is written.
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Particles {
    MeshParticle particles[];
};

uniform int numParticles;
uniform float dtCurlUniform;       // the curl step: the size of the swirl, 0 = at rest
uniform float dtCurlRatioUniform;  // curl step now / curl step in the previous frame
uniform float dtGlobalUniform;     // seconds since the previous frame

// A slow frame moves the particles no further than a 20 fps frame would, so a stall (a
// shader reload, a window drag) cannot throw the cloud apart.
const float MAX_STEP = 1.0 / 20.0;
const float MAX_RATIO = 4.0;
const float ORBIT_SPEED = 1.7;     // radians per second
const float SWIRL_RADIUS = 0.5;    // mesh units per unit of curl step (the logo is 10 wide)
const float RELAX_RATE = 2.4;      // per second
const float DRIFT_SPEED = 1.3;     // mesh units per second per unit of curl step
const float FIELD_SCALE = 0.45;    // curl field frequency over the mesh
const float AXIS_SCALE = 0.22;

uvec3 pcg3d(uvec3 v)
{
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return v;
}

float hash1(uint i)
{
    return float(pcg3d(uvec3(i, i ^ 0x9e3779b9u, 7u)).x) * (1.0 / 4294967295.0);
}

// Pseudo-random gradient of a lattice point, components in [-1, 1].
vec3 latticeGradient(vec3 cell)
{
    uvec3 h = pcg3d(uvec3(ivec3(cell) + 4096));
    return vec3(h) * (2.0 / 4294967295.0) - 1.0;
}

// Simplex noise with its analytic gradient: (d/dx, d/dy, d/dz, value), value in about
// [-1, 1].
vec4 simplexNoiseGrad(vec3 p)
{
    const float F3 = 1.0 / 3.0;
    const float G3 = 1.0 / 6.0;
    vec3 s = floor(p + dot(p, vec3(F3)));
    vec3 x0 = p - s + dot(s, vec3(G3));
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);
    vec3 x1 = x0 - i1 + G3;
    vec3 x2 = x0 - i2 + 2.0 * G3;
    vec3 x3 = x0 - 1.0 + 3.0 * G3;

    vec3 g0 = latticeGradient(s);
    vec3 g1 = latticeGradient(s + i1);
    vec3 g2 = latticeGradient(s + i2);
    vec3 g3 = latticeGradient(s + 1.0);

    vec4 w = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    vec4 d = vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3));
    vec4 w2 = w * w;
    vec4 w3 = w2 * w;
    vec4 w4 = w2 * w2;
    float n = dot(w4, d);
    vec3 grad = w4.x * g0 + w4.y * g1 + w4.z * g2 + w4.w * g3
              - 8.0 * (w3.x * d.x * x0 + w3.y * d.y * x1 + w3.z * d.z * x2 + w3.w * d.w * x3);
    return 32.0 * vec4(grad, n);
}

// Curl of a vector potential made of three decorrelated noise fields.
vec3 curlNoise(vec3 p)
{
    vec3 a = simplexNoiseGrad(p).xyz;
    vec3 b = simplexNoiseGrad(p + vec3(31.416, -47.853, 12.793)).xyz;
    vec3 c = simplexNoiseGrad(p + vec3(-233.145, 101.557, -19.337)).xyz;
    return vec3(c.y - b.z, a.z - c.x, b.x - a.y);
}

// v at unit length, or the fallback where v is too short to give a direction.
vec3 normalizeOr(vec3 v, vec3 fallback)
{
    float l = length(v);
    return l > 1e-6 ? v / l : fallback;
}

// Rodrigues' rotation of v about the unit axis k.
vec3 rotateAbout(vec3 v, vec3 k, float angle)
{
    float c = cos(angle);
    float s = sin(angle);
    return v * c + cross(k, v) * s + k * dot(k, v) * (1.0 - c);
}

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(max(numParticles, 0)))
        return;

    vec4 posU = particles[i].positionU;
    vec3 rest = particles[i].submeshRest.yzw;

    float dt = clamp(dtGlobalUniform, 0.0, MAX_STEP);
    float stepSize = dtCurlUniform;
    float ratio = clamp(dtCurlRatioUniform, -MAX_RATIO, MAX_RATIO);
    float h = hash1(i);

    vec3 offset = (posU.xyz - rest) * ratio;

    vec3 axis = normalizeOr(curlNoise(rest * AXIS_SCALE + vec3(11.0, 3.0, -5.0)) + vec3(0.0, 0.0, 0.8),
                            vec3(0.0, 0.0, 1.0));
    float omega = ORBIT_SPEED * (0.6 + 0.8 * h) * sign(stepSize);
    offset = rotateAbout(offset, axis, omega * dt);

    float relax = 1.0 - exp(-RELAX_RATE * dt);
    vec3 along = axis * dot(offset, axis);
    vec3 across = offset - along;
    float radius = length(across);
    float target = abs(stepSize) * SWIRL_RADIUS * (0.5 + h);
    if (radius > 1e-6)
        across *= mix(1.0, target / radius, relax);
    along *= 1.0 - relax;
    offset = along + across;

    offset += curlNoise((rest + offset) * FIELD_SCALE) * (stepSize * DRIFT_SPEED * dt * 0.25);

    vec3 p = rest + offset;
    // A damaged value never spreads: the particle goes home instead.
    if (any(isnan(p)) || any(isinf(p)))
        p = rest;
    particles[i].positionU = vec4(p, posU.w);
}
