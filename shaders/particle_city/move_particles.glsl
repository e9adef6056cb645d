// Carries the city points off. Particle i is the i-th lowest point of the city, so a
// release front that climbs with invocationModulate (the released share of the city, 0 to
// 1; invocationScale sharpens its edge) lifts the city from the streets to the roofs.
// Released points drift on a curl field (curlStep) and are pulled towards the attractor
// (attractorStep); both are in city mesh units per second.
// Joined after shaders/common/particle_records.glsl (MeshParticle).
layout(local_size_x = 128) in;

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

// A divergence-free field: the curl of a potential made of a few crossed sine waves,
//     P(p) = (sin(1.3 y + cos 0.7 z) + 0.5 sin(2.1 z + 0.4 x),
//             sin(1.1 z + cos 0.9 x) + 0.5 sin(1.9 x + 0.5 y),
//             sin(1.2 x + cos 0.8 y) + 0.5 sin(2.3 y + 0.6 z)).
// Cheap, smooth and it never gathers the points into clumps. Its six derivatives in closed
// form take twelve sines and cosines, where differences across the point would take 54.
vec3 curl(vec3 p)
{
    float cx = cos(p.x * 0.9), cy = cos(p.y * 0.8), cz = cos(p.z * 0.7);
    float a1 = cos(p.y * 1.3 + cz), a2 = cos(p.z * 1.1 + cx), a3 = cos(p.x * 1.2 + cy);
    float dPxdy = 1.3 * a1;
    float dPxdz = -0.7 * sin(p.z * 0.7) * a1 + 1.05 * cos(p.z * 2.1 + p.x * 0.4);
    float dPydz = 1.1 * a2;
    float dPydx = -0.9 * sin(p.x * 0.9) * a2 + 0.95 * cos(p.x * 1.9 + p.y * 0.5);
    float dPzdx = 1.2 * a3;
    float dPzdy = -0.8 * sin(p.y * 0.8) * a3 + 1.15 * cos(p.y * 2.3 + p.z * 0.6);
    return vec3(dPzdy - dPydz, dPxdz - dPzdx, dPydx - dPxdy);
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
