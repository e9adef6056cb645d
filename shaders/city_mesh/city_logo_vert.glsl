// Extruded lettering placed in the city.
in vec3 positionAttrib;
in vec3 normalAttrib;
in vec2 texCoordAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;
uniform mat4 normalToWorld;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;

void main()
{
    worldPos = (toWorld * vec4(positionAttrib, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib, 0.0)).xyz;
    uv = texCoordAttrib;
    gl_Position = toScreen * vec4(positionAttrib, 1.0);
}
