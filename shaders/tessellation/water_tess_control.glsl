// Even subdivision of the surface patches: the waves are long and the surface is far away.
layout(vertices = 4) out;

in vec3 vsPosition[];
out vec3 tcPosition[];

void main()
{
    tcPosition[gl_InvocationID] = vsPosition[gl_InvocationID];
    if (gl_InvocationID == 0) {
        gl_TessLevelOuter[0] = 8.0;
        gl_TessLevelOuter[1] = 8.0;
        gl_TessLevelOuter[2] = 8.0;
        gl_TessLevelOuter[3] = 8.0;
        gl_TessLevelInner[0] = 8.0;
        gl_TessLevelInner[1] = 8.0;
    }
}
