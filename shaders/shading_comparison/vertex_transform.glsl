// Forward pass, vertex stage (after decl.glsl and hg_sdf.glsl): camera-space position and
// normal and the clip position, for shaders/shading_comparison/forward_fragment.glsl. The bounce effect squashes and lifts the mesh on
// a period of bouncePeriod seconds at time bounceTime by bounceScale; zero scale or
// period, or bounceEffect 0, leaves it as it is. Attribute locations are fixed so that
// both imported meshes and the marching renderer's vertex array (0 position, 1 normal)
// feed it.
layout(location = 0) in vec3 positionAttrib;
layout(location = 1) in vec3 normalAttrib;
layout(location = 2) in vec4 vcolorAttrib;
layout(location = 3) in vec2 texCoordAttrib;

uniform mat4 toWorld;
uniform mat4 toCamera;
uniform mat4 toScreen;
uniform mat4 normalToCamera;
uniform int bounceEffect;
uniform float bounceTime;
uniform float bouncePeriod;
uniform float bounceScale;

// What the shared forward fragment file reads.
out vec3 viewPosition;
out vec3 viewNormal;
out vec2 texCoord;

vec3 bounce(vec3 p)
{
    if (bounceEffect == 0 || bouncePeriod <= 0.0 || bounceScale == 0.0)
        return p;
    float phase = fract(bounceTime / bouncePeriod);
    float lift = abs(sin(phase * PI)) * bounceScale;
    float squash = 1.0 - 0.25 * bounceScale * (1.0 - abs(sin(phase * PI)));
    return vec3(p.x / sqrt(max(squash, 0.1)), p.y * squash + lift, p.z / sqrt(max(squash, 0.1)));
}

void main()
{
    vec3 p = bounce(positionAttrib);
    viewPosition = (toCamera * vec4(p, 1.0)).xyz;
    viewNormal = (normalToCamera * vec4(normalAttrib, 0.0)).xyz;
    texCoord = texCoordAttrib;
    gl_Position = toScreen * vec4(p, 1.0);
}
