// Marched vertices (position at attribute 0, normal at 1) into view and clip space for the
// forward pass: "toWorld" places the mesh, "toScreen" and "toCamera" already include it
// where the owner folds the model in, as the forward shading scene does.
layout(location = 0) in vec3 posAttrib;
layout(location = 1) in vec3 normalAttrib;
in vec2 texCoordAttrib;

uniform mat4 toScreen;
uniform mat4 toCamera;
uniform mat4 normalToCamera;

out vec3 viewPosition;
out vec3 viewNormal;
out vec2 texCoord;

void main()
{
    vec4 p = vec4(posAttrib, 1.0);
    viewPosition = (toCamera * p).xyz;
    viewNormal = safeNormalize((normalToCamera * vec4(normalAttrib, 0.0)).xyz);
    texCoord = texCoordAttrib;
    gl_Position = toScreen * p;
}
