// Bokeh drift: every mote rises slowly and sways on a slow current; one that passes the
// surface comes back in at the bottom of the field. x, y, z move; w (its size) is kept.
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Motes {
    vec4 motes[];
};

uniform int numParticles;
uniform float dtUniform;

const float TOP = 13000.0;
const float BOTTOM = 20.0;

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(numParticles))
        return;
    // A paused or stalled frame must not fling the motes.
    float dt = clamp(dtUniform, 0.0, 0.1);
    vec4 p = motes[i];
    uint h = i * 2654435761u;
    h ^= h >> 15u;
    float r = float(h & 1023u) / 1023.0;
    float rise = 12.0 + 30.0 * r;
    float phase = float((h >> 10u) & 1023u) / 1023.0 * 6.2831853;
    p.x += sin(p.y * 0.002 + phase) * 9.0 * dt;
    p.z += cos(p.y * 0.0017 + phase) * 9.0 * dt;
    p.y += rise * dt;
    if (p.y > TOP)
        p.y = BOTTOM + (p.y - TOP);
    motes[i] = p;
}
