// The marched distance-field mesh: position and normal of each TetrahedraVertex record.
layout(location = 0) in vec3 posAttrib;
layout(location = 1) in vec3 normalAttrib;

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;

out vec3 worldPos;
out vec3 worldNormal;
out vec3 fieldPos;

void main()
{
    worldPos = (posToWorld * vec4(posAttrib, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib, 0.0)).xyz;
    fieldPos = posAttrib;
    gl_Position = toScreen * vec4(posAttrib, 1.0);
}
