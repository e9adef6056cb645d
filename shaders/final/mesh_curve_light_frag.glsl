// Light-view depth in .x; 0 (the clear) means nothing stands in the light there.
in float lightDepth;

layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(lightDepth, 0.0, 0.0, 1.0);
}
