// Full-screen strip for the motion-blur accumulation (corners on attribute 0).
layout(location = 0) in vec4 posAttrib;

out vec2 texCoord;

void main()
{
    texCoord = posAttrib.xy * 0.5 + 0.5;
    gl_Position = posAttrib;
}
