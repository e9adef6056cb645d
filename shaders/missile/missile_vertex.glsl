// The missile in ribbonVertex layout: position and u, normal and v.
layout(location = 0) in vec4 posAttrib;
layout(location = 1) in vec4 normalAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;
uniform mat4 normalToWorld;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;
out float along;

void main()
{
    worldPos = (toWorld * vec4(posAttrib.xyz, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz;
    uv = vec2(posAttrib.w, normalAttrib.w);
    // Model z runs from the tail (about -26) to the nose (0).
    along = clamp(-posAttrib.z / 26.0, 0.0, 1.0);
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
}
