// A static mesh into the G-buffer with a shadow lookup (the general form of the city pass).
in vec3 positionAttrib;
in vec3 normalAttrib;
in vec2 texCoordAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;
uniform mat4 normalToWorld;
uniform mat4 toLightScreen;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;
out vec4 lightClip;

void main()
{
    vec4 w = toWorld * vec4(positionAttrib, 1.0);
    worldPos = w.xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib, 0.0)).xyz;
    uv = texCoordAttrib;
    lightClip = toLightScreen * w;
    gl_Position = toScreen * vec4(positionAttrib, 1.0);
}
