// A curve drawn as a line strip from its samples (position in xyz, parameter in w).
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;

out float curveT;

void main()
{
    curveT = posAttrib.w;
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
}
