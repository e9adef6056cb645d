// The marched distance-field mesh: position and normal of each TetrahedraVertex record.
// The vertex stage and the per-triangle set-up run on one thread, each interpolated value
// costing every triangle: the thin film's drift along the surface goes on as one float.
layout(location = 0) in vec3 posAttrib;
layout(location = 1) in vec3 normalAttrib;

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;

out vec3 worldPos;
out vec3 worldNormal;
out float filmDrift;

void main()
{
    worldPos = (posToWorld * vec4(posAttrib, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib, 0.0)).xyz;
    filmDrift = dot(posAttrib, vec3(0.05, 0.08, 0.03));
    gl_Position = toScreen * vec4(posAttrib, 1.0);
}
