in vec3 cloudColor;

layout(location = 0) out vec4 colorOut;

void main()
{
    colorOut = vec4(cloudColor, 1.0);
}
