// Forward pass, vertex stage (after decl.glsl, hg_sdf.glsl and shaders/common/bounce.glsl,
// whose bounce squashes and lifts the mesh): camera-space position and normal and the clip
// position, for shaders/shading_comparison/forward_fragment.glsl. Attribute locations are
// fixed so that both imported meshes and the marching renderer's vertex array (0
// position, 1 normal) feed it.
layout(location = 0) in vec3 positionAttrib;
layout(location = 1) in vec3 normalAttrib;
layout(location = 2) in vec4 vcolorAttrib;
layout(location = 3) in vec2 texCoordAttrib;

uniform mat4 toWorld;
uniform mat4 toCamera;
uniform mat4 toScreen;
uniform mat4 normalToCamera;

// What the shared forward fragment file reads.
out vec3 viewPosition;
out vec3 viewNormal;
out vec2 texCoord;

void main()
{
    vec3 p = bounce(positionAttrib);
    viewPosition = (toCamera * vec4(p, 1.0)).xyz;
    viewNormal = (normalToCamera * vec4(normalAttrib, 0.0)).xyz;
    texCoord = texCoordAttrib;
    gl_Position = toScreen * vec4(p, 1.0);
}
