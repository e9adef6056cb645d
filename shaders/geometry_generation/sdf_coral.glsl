// A branching coral head for the mesh generator: a rounded trunk with five soft-joined arms
// that thin toward their tips, pitted by fractal noise. A unit of its own: the library
// functions it calls are declared here and linked from the library units.
float fSphere(vec3 p, float r);
float fCapsule(vec3 p, vec3 a, vec3 b, float r);
float fOpUnionSoft(float a, float b, float r);
float fbm(vec3 p, int octaves);

// The soft unions and the noise's pits keep the field's growth within 1.5 times a distance:
// the march may skip the cubes that this proves empty.
#define MARCH_GRADIENT_BOUND 1.5

float sdf(vec3 p)
{
    float d = fSphere(p - vec3(0.0, -0.35, 0.0), 0.45);
    for (int i = 0; i < 5; ++i) {
        float a = float(i) * 1.2566371 + 0.4;
        vec3 tip = vec3(cos(a) * 0.75, 0.55 + 0.12 * float(i % 2), sin(a) * 0.75);
        d = fOpUnionSoft(d, fCapsule(p, vec3(0.0, -0.2, 0.0), tip, 0.13 + 0.02 * float(i % 3)), 0.18);
    }
    return d + 0.035 * fbm(p * 5.0, 3);
}
