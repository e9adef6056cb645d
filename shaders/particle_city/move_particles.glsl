// Carries the city points off. Particle i is the i-th lowest point of the city, so a
// release front that climbs with invocationModulate (the released share of the city, 0 to
// 1; invocationScale sharpens its edge) lifts the city from the streets to the roofs.
// Released points drift on a curl field (curlStep) and are pulled towards the attractor
// (attractorStep); both are in city mesh units per second.
layout(local_size_x = 128) in;

struct MeshParticle {
    vec4 positionU;
    vec4 normalV;
    vec4 submeshRest;
};

layout(std430, binding = 0) buffer Particles {
    MeshParticle particles[];
};

uniform int numParticles;
uniform float dtUniform;
uniform int offset;
uniform float curlStep;
uniform float attractorStep;
uniform float invocationModulate;
uniform float invocationScale;
uniform vec3 attractorPosition;

// A divergence-free field: the curl of a potential made of a few crossed sine waves.
// Cheap, smooth and it never gathers the points into clumps.
vec3 potential(vec3 p)
{
    return vec3(sin(p.y * 1.3 + cos(p.z * 0.7)) + 0.5 * sin(p.z * 2.1 + p.x * 0.4),
                sin(p.z * 1.1 + cos(p.x * 0.9)) + 0.5 * sin(p.x * 1.9 + p.y * 0.5),
                sin(p.x * 1.2 + cos(p.y * 0.8)) + 0.5 * sin(p.y * 2.3 + p.z * 0.6));
}

vec3 curl(vec3 p)
{
    const float e = 0.05;
    vec3 dx = vec3(e, 0.0, 0.0), dy = vec3(0.0, e, 0.0), dz = vec3(0.0, 0.0, e);
    vec3 px = (potential(p + dx) - potential(p - dx)) / (2.0 * e);
    vec3 py = (potential(p + dy) - potential(p - dy)) / (2.0 * e);
    vec3 pz = (potential(p + dz) - potential(p - dz)) / (2.0 * e);
    return vec3(py.z - pz.y, pz.x - px.z, px.y - py.x);
}

const float FIELD_SCALE = 1.0 / 18.0;   // curl features about 100 city units across
const float MAX_DT = 0.1;               // a stalled frame does not fling the city away

void main()
{
    int i = int(gl_GlobalInvocationID.x) + offset;
    if (i >= numParticles)
        return;
    float rank = float(i) / float(max(numParticles, 1));
    float release = clamp((invocationModulate - rank) * max(invocationScale, 0.0), 0.0, 1.0);
    if (release <= 0.0)
        return;

    vec3 p = particles[i].positionU.xyz;
    vec3 rest = particles[i].submeshRest.yzw;
    float dt = clamp(dtUniform, 0.0, MAX_DT);

    vec3 v = curl(p * FIELD_SCALE + rest * 0.002) * curlStep;
    vec3 toAttractor = attractorPosition - p;
    float d = length(toAttractor);
    if (d > 1e-3)
        v += toAttractor / d * min(d, 200.0) * attractorStep;
    // A slow rise of everything released, the city evaporating into the sky.
    v.y += curlStep * 0.35;

    particles[i].positionU.xyz = p + v * dt * release;
}
