// Ribbon tubes in the light's view (world coordinates already).
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;

out vec3 worldPos;

void main()
{
    worldPos = posAttrib.xyz;
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
}
