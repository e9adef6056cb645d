// Full-screen strip from the corners alone (vertex attribute 0, (-1,-1) to (1,1)); the
// texture coordinate follows from the position, (0,0) at the bottom left. Gives the same
// varying texCoord as shaders/raymarch/quad.vertex.
layout(location = 0) in vec4 posAttrib;

out vec2 texCoord;

void main()
{
    texCoord = posAttrib.xy * 0.5 + 0.5;
    gl_Position = posAttrib;
}
