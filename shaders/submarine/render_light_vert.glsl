// Submarine particles in the light's view.
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;

out vec3 worldPos;

void main()
{
    worldPos = (toWorld * vec4(posAttrib.xyz, 1.0)).xyz;
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    gl_PointSize = 1.0;
}
