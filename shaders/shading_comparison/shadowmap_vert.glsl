// Shadow pass, vertex stage: the light's clip position and the world position, with the
// same bounce as the forward pass so the shadow follows the mesh (after
// shaders/raymarch/decl.glsl and shaders/common/bounce.glsl).
layout(location = 0) in vec3 positionAttrib;
layout(location = 1) in vec3 normalAttrib;

uniform mat4 toWorld;
uniform mat4 toScreen;

out vec3 worldPos;

void main()
{
    vec3 p = bounce(positionAttrib);
    worldPos = (toWorld * vec4(p, 1.0)).xyz;
    gl_Position = toScreen * vec4(p, 1.0);
}
