// Full-screen strip of the tunnel's combine: corners on attribute 0, texture coordinate
// (0, 0) at the bottom left.
layout(location = 0) in vec4 posAttrib;

out vec2 texCoord;

void main()
{
    texCoord = posAttrib.xy * 0.5 + 0.5;
    gl_Position = posAttrib;
}
