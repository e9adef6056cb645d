// The space scene's distance field, meshed on the GPU in march frames over the grid
// (-20, 20)^3 (drawn 90 times larger). A core blob behind the head, a tilted ring round it
// and two moons on the ring's orbit melt together with a smooth minimum; a twist, ridges
// and a touch of noise move the surface. The tracks sdf_1 .. sdf_16 arrive as knob0 .. 3:
//   knob0 = (orbit phase, melt radius, noise amount, noise drift)
//   knob1 = (core radius, ring radius, ring thickness, ring tilt)
//   knob2 = (moon orbit radius, moon radius, twist, core squareness 0..1)
//   knob3 = (growth 0..1, ridge depth, depth of the core behind the centre, spin)
// Growth 0 leaves no surface in the grid. Everything that depends on the tracks alone is
// worked out once per invocation (sdfPrepare, run by the march before its evaluations), not
// per evaluation: the march calls sdf about 700,000 times a frame.
uniform vec4 knob0;
uniform vec4 knob1;
uniform vec4 knob2;
uniform vec4 knob3;

vec3 sdfMoon[2];
float sdfMoonR[2];
mat2 sdfSpin;
mat2 sdfCoreSpin;
mat2 sdfTilt;
float sdfSlope;
float sdfSlack;

void sdfPrepare()
{
    float grow = clamp(knob3.x, 0.0, 1.0);
    // How much the field can change between two points: every piece is a distance, turned
    // or moved rigidly and joined by smooth minimums, so it changes by no more than the
    // points' distance, except that the twist stretches it by up to its angle per unit
    // height times the grid's widest radius (29), and the ridges and the noise add a
    // bounded wobble of their own.
    sdfSlope = 1.0 + abs(knob2.z) * 0.05 * 29.0;
    sdfSlack = abs(knob3.y) + 2.0 * abs(knob0.z);
    sdfSpin = rotate2(knob3.w);
    sdfCoreSpin = rotate2(knob3.w * 0.7);
    sdfTilt = rotate2(knob1.w);
    float orbit = knob2.x * grow;
    for (int i = 0; i < 2; ++i) {
        float a = knob0.x * ((i == 0) ? 1.0 : -1.3) + float(i) * 3.1415927;
        vec3 c = vec3(cos(a) * orbit, sin(a * 2.0 + float(i)) * orbit * 0.25, sin(a) * orbit);
        c.yz = sdfTilt * c.yz;
        sdfMoon[i] = c;
        sdfMoonR[i] = knob2.y * grow * (1.0 - 0.2 * float(i));
    }
}
#define MARCH_PREPARE sdfPrepare()
#define MARCH_FIELD_REACH(r) (sdfSlope * (r) + sdfSlack)

// A sine wave shaped from a triangle wave (within 0.02 of sin): the noise only needs
// its shape, and the driver's sin costs several times as much.
float sdfWave(float x)
{
    float t = x * 0.15915494 + 0.25;
    t = 4.0 * abs(t - floor(t + 0.5)) - 1.0;   // triangle wave, +-1, in phase with sin
    return t * (1.5 - 0.5 * t * t);
}

float sdfSmoothMin(float a, float b, float k)
{
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

float sdf(vec3 p)
{
    float grow = clamp(knob3.x, 0.0, 1.0);
    if (grow <= 0.0)
        return 100.0;
    float melt = max(knob0.y, 0.01);

    // The core turns about itself, behind the centre.
    vec3 q = p - vec3(0.0, 0.0, knob3.z);
    q.xz = sdfCoreSpin * q.xz;
    float coreR = knob1.x * grow;
    float core = length(q) - coreR;
    float square = clamp(knob2.w, 0.0, 1.0);
    if (square > 0.0)
        core = mix(core, fBox(q, vec3(coreR * 0.72)) - coreR * 0.18, square);
    // Ridges: cos(6 longitude) from the horizontal direction's sixth power, strongest on
    // the equator.
    if (knob3.y != 0.0) {
        vec2 h = q.xz;
        float hh = dot(h, h);
        float rr = hh + q.y * q.y;
        if (hh > 1e-6) {
            vec2 u = h * inversesqrt(hh);
            float c2 = u.x * u.x - u.y * u.y;
            float cos6 = c2 * (4.0 * c2 * c2 - 3.0);
            core += knob3.y * 0.5 * cos6 * (hh / max(rr, 1e-6));
        }
    }

    // Spin of the ring and moons about y, and a twist that grows with height.
    p.xz = sdfSpin * p.xz;
    // The twist's angle stays small (a fifth of a radian at the grid's top), where a short
    // series is exact to a millionth and far cheaper than cos and sin.
    float ta = knob2.z * p.y * 0.05;
    float ta2 = ta * ta;
    float tc = 1.0 - ta2 * (0.5 - ta2 * (1.0 / 24.0));
    float ts = ta * (1.0 - ta2 * (1.0 / 6.0 - ta2 * (1.0 / 120.0)));
    p.xz = mat2(tc, ts, -ts, tc) * p.xz;

    vec3 r = p;
    r.yz = sdfTilt * r.yz;
    float ring = fTorus(r, max(knob1.z * grow, 0.05), knob1.y * grow);
    float d = sdfSmoothMin(core, ring, melt);
    for (int i = 0; i < 2; ++i)
        d = sdfSmoothMin(d, length(p - sdfMoon[i]) - sdfMoonR[i], melt);

    // A touch of noise: three crossed sine waves drifting through the field.
    if (knob0.z != 0.0) {
        vec3 s = p * 0.31 + vec3(0.0, knob0.w, knob0.w * 0.7);
        d += knob0.z * 0.33 *
             (sdfWave(s.x + 1.7 * sdfWave(s.y)) + sdfWave(s.y * 1.3 + 1.4 * sdfWave(s.z)) +
              sdfWave(s.z * 0.9 + 1.6 * sdfWave(s.x)));
    }
    return d;
}
