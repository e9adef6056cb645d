// Quad patches of the sea floor, subdivided more the closer they are to the camera.
layout(vertices = 4) out;

uniform mat4 toCamera;

in vec3 vsPosition[];
out vec3 tcPosition[];

float level(vec3 a, vec3 b)
{
    vec3 mid = (toCamera * vec4((a + b) * 0.5, 1.0)).xyz;
    return clamp(4000.0 / max(length(mid), 1.0), 1.0, 32.0);
}

void main()
{
    tcPosition[gl_InvocationID] = vsPosition[gl_InvocationID];
    if (gl_InvocationID == 0) {
        // Edges in the order of the quad domain: u = 0, v = 0, u = 1, v = 1.
        gl_TessLevelOuter[0] = level(vsPosition[0], vsPosition[2]);
        gl_TessLevelOuter[1] = level(vsPosition[0], vsPosition[1]);
        gl_TessLevelOuter[2] = level(vsPosition[1], vsPosition[3]);
        gl_TessLevelOuter[3] = level(vsPosition[2], vsPosition[3]);
        float inner = max(max(gl_TessLevelOuter[0], gl_TessLevelOuter[1]), max(gl_TessLevelOuter[2], gl_TessLevelOuter[3]));
        gl_TessLevelInner[0] = inner;
        gl_TessLevelInner[1] = inner;
    }
}
