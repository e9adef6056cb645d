// The knot seen from the light above it. The depth kept is the light-view depth (clip w),
// which the shading and the light-shaft march compute the same way for their own points.
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;

out float lightDepth;

void main()
{
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    lightDepth = gl_Position.w;
}
