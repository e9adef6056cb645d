// The reliquary: a stepped stone plinth carrying a fluted column that twists as it rises,
// a ring of floating shards orbiting the column and a cracked glass orb at the top. Sized
// for the ray-march scene's default volume (x -10.2..6.4, y -6.85..14.1, z -6.62..6.0).
//
// Materials: 0 stone (plinth), 1 hull metal (column and ring), 2 glass (the orb).
// Knobs: knob1.x scales the whole piece (1 at the start), knob5.x rounds the joints
// (0.2), knob3.y tilts the ring (-1). With every knob at zero the piece collapses to the
// plinth alone, which is why the mesh export sends the knobs first.
//
// A distance but for the fluting and the twist, which make it grow up to about 1.3 times
// as fast; the scale knob keeps that (it divides the point and multiplies the distance).
// So the volume march may skip the cells this bound proves empty.
#define MARCH_GRADIENT_BOUND 2.0

float reliquaryPlinth(vec3 p)
{
    float base = fRoundBox(p - vec3(-1.9, -5.9, -0.3), vec3(6.5, 0.55, 5.2), 0.12);
    float step1 = fRoundBox(p - vec3(-1.9, -5.0, -0.3), vec3(4.6, 0.45, 3.7), 0.1);
    float step2 = fRoundBox(p - vec3(-1.9, -4.2, -0.3), vec3(3.0, 0.4, 2.4), 0.08);
    return min(base, min(step1, step2));
}

float reliquaryColumn(vec3 q, float blend)
{
    // Fluting: twelve grooves cut around a cylinder, twisted with height.
    vec3 c = q - vec3(-1.9, 2.0, -0.3);
    c.xz = rotate2(c.y * 0.18) * c.xz;
    float angle = atan(c.z, c.x);
    float flutes = 0.09 * cos(angle * 12.0);
    float column = fCylinder(c, 1.25 + flutes, 5.6);
    float capital = fRoundBox(c - vec3(0.0, 5.8, 0.0), vec3(1.9, 0.35, 1.9), 0.1);
    float foot = fRoundBox(c - vec3(0.0, -5.7, 0.0), vec3(1.8, 0.3, 1.8), 0.1);
    return fOpUnionRound(column, min(capital, foot), blend);
}

float reliquaryRing(vec3 q, float tilt)
{
    vec3 r = q - vec3(-1.9, 3.4, -0.3);
    r.yz = rotate2(0.35 * tilt) * r.yz;
    vec3 s = r;
    pModPolar(s.xz, 9.0);
    s.x -= 4.1;
    float shard = fOctahedron(s, 0.55);
    float band = fTorus(r, 0.08, 4.1);
    return min(shard, band);
}

float reliquaryOrb(vec3 q)
{
    vec3 o = q - vec3(-1.9, 10.0, -0.3);
    float shell = abs(fSphere(o, 2.2)) - 0.08;
    // Cracks: thin slabs carved along a few fixed planes.
    float cracks = 1e9;
    cracks = min(cracks, abs(dot(o, normalize(vec3(0.8, 0.3, 0.5)))) - 0.03);
    cracks = min(cracks, abs(dot(o, normalize(vec3(-0.2, 0.9, 0.4)))) - 0.025);
    float core = fSphere(o, 0.9);
    return min(max(shell, -cracks), core);
}

float reliquaryParts(vec3 p, out float material)
{
    float scale = knob1.x;
    if (scale <= 0.0) {
        material = 0.0;
        return reliquaryPlinth(p);
    }
    vec3 q = vec3(p.x + 1.9, p.y + 4.2, p.z + 0.3) / scale - vec3(1.9, 4.2, 0.3);
    float blend = max(knob5.x, 0.0);
    float plinth = reliquaryPlinth(p);
    float column = reliquaryColumn(q, blend) * scale;
    float ring = reliquaryRing(q, knob3.y) * scale;
    float orb = reliquaryOrb(q) * scale;
    float metal = min(column, ring);
    material = 0.0;
    float d = plinth;
    if (metal < d) {
        d = metal;
        material = 1.0;
    }
    if (orb < d) {
        d = orb;
        material = 2.0;
    }
    return fOpUnionRound(plinth, min(metal, orb), blend * 0.5);
}

float map(vec3 p)
{
    float m;
    return reliquaryParts(p, m);
}

float mapMaterial(vec3 p)
{
    float m;
    reliquaryParts(p, m);
    return m;
}
