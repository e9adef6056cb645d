// Shadow pass, vertex stage: the light's clip position and the world position, with the
// same bounce as the forward pass so the shadow follows the mesh.
layout(location = 0) in vec3 positionAttrib;
layout(location = 1) in vec3 normalAttrib;

uniform mat4 toWorld;
uniform mat4 toScreen;
uniform int bounceEffect;
uniform float bounceTime;
uniform float bouncePeriod;
uniform float bounceScale;

out vec3 worldPos;

const float BOUNCE_PI = 3.14159265358979;

vec3 bounce(vec3 p)
{
    if (bounceEffect == 0 || bouncePeriod <= 0.0 || bounceScale == 0.0)
        return p;
    float phase = fract(bounceTime / bouncePeriod);
    float lift = abs(sin(phase * BOUNCE_PI)) * bounceScale;
    float squash = 1.0 - 0.25 * bounceScale * (1.0 - abs(sin(phase * BOUNCE_PI)));
    return vec3(p.x / sqrt(max(squash, 0.1)), p.y * squash + lift, p.z / sqrt(max(squash, 0.1)));
}

void main()
{
    vec3 p = bounce(positionAttrib);
    worldPos = (toWorld * vec4(p, 1.0)).xyz;
    gl_Position = toScreen * vec4(p, 1.0);
}
