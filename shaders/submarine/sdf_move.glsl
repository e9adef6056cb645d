// The submarine breaking up: every particle drifts away from the hull's centre line along
// its own direction (outwards, along its normal, and a turn of its own), slowing as it
// goes, so the hull bursts into a cloud that hangs in the water. Runs only while the
// track says so; in between the particles keep their place.
// Joined after shaders/common/particle_records.glsl (MeshParticle).
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Particles {
    MeshParticle particles[];
};

uniform int numParticles;
uniform float dtUniform;

const float SPEED = 34.0;      // mesh units per second at the start of the burst
const float REACH = 260.0;     // distance from the rest position where the drift has died out

vec3 hash3(uint i)
{
    uvec3 h = uvec3(i * 1597334677u, i * 3812015801u, i * 2798796415u);
    h = (h ^ (h >> 15u)) * 2246822519u;
    return vec3(h >> 8u) * (1.0 / 16777216.0) * 2.0 - 1.0;
}

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(numParticles))
        return;
    float dt = clamp(dtUniform, 0.0, 0.1);
    vec3 p = particles[i].positionU.xyz;
    vec3 n = particles[i].normalV.xyz;
    vec3 rest = particles[i].submeshRest.yzw;

    vec3 radial = vec3(0.0, rest.y, rest.z);   // the hull's axis is x
    vec3 dir = normalize(radial * 0.02 + n + hash3(i) * 0.9 + vec3(1e-4));
    float travelled = length(p - rest);
    float slow = max(1.0 - travelled / REACH, 0.0);
    float speed = SPEED * (0.4 + 0.6 * (hash3(i + 7u).x * 0.5 + 0.5)) * (0.15 + 0.85 * slow);
    // A slow turn about the hull's axis makes the cloud swirl instead of just swelling.
    vec3 swirl = vec3(0.0, -p.z, p.y) * 0.08;
    p += (dir * speed + swirl) * dt;
    particles[i].positionU.xyz = p;
}
