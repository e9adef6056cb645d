// A slowly breathing cluster for the marching renderer: three spheres joined with soft
// unions around a rounded box, roughened by low-frequency noise. sync1 .. sync4 carry
// animation from the owner (x: phase, y: spread); all zero, it rests in its base pose.
uniform vec4 sync1;
uniform vec4 sync2;
uniform vec4 sync3;
uniform vec4 sync4;

float sdf(vec3 p)
{
    float phase = sync1.x;
    float spread = 1.0 + sync1.y;
    vec3 a = vec3(cos(phase), 0.3 * sin(phase * 1.3), sin(phase)) * 0.9 * spread;
    float d = fRoundBox(p, vec3(0.55), 0.2);
    d = fOpUnionSoft(d, fSphere(p - a, 0.55), 0.45);
    d = fOpUnionSoft(d, fSphere(p + a.zxy, 0.45), 0.45);
    d = fOpUnionSoft(d, fSphere(p - vec3(0.0, 1.0 * spread, 0.0), 0.4), 0.4);
    // Noise of amplitude 0.06 keeps the field within 1.5 of a distance for the culling.
    return d + 0.06 * gradientNoise(p * 2.5 + sync2.xyz);
}
