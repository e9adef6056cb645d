// The light sees the floor from far above: a coarse, even subdivision is enough.
layout(vertices = 4) out;

in vec3 vsPosition[];
out vec3 tcPosition[];

void main()
{
    tcPosition[gl_InvocationID] = vsPosition[gl_InvocationID];
    if (gl_InvocationID == 0) {
        for (int i = 0; i < 4; ++i)
            gl_TessLevelOuter[i] = 4.0;
        gl_TessLevelInner[0] = 4.0;
        gl_TessLevelInner[1] = 4.0;
    }
}
