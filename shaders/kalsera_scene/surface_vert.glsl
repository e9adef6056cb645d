// The ribbon tubes: ribbonVertex records, position and u, normal and v.
layout(location = 0) in vec4 posAttrib;
layout(location = 1) in vec4 normalAttrib;

uniform mat4 toScreen;

out vec3 normal;
out vec2 uv;

void main()
{
    normal = normalAttrib.xyz;
    uv = vec2(posAttrib.w, normalAttrib.w);
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
}
