// The city in the light's view.
in vec3 positionAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;

out vec3 worldPos;

void main()
{
    worldPos = (toWorld * vec4(positionAttrib, 1.0)).xyz;
    gl_Position = toScreen * vec4(positionAttrib, 1.0);
}
