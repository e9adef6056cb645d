// Triangle patches refined by distance to the camera: edges near it are cut finely enough
// for the displacement to read as relief, far ones stay coarse. Each edge level depends
// only on that edge, so neighbouring patches agree and no cracks open.
layout(vertices = 3) out;

in vec3 vsPosition[];
in vec3 vsNormal[];
in vec2 vsTexCoord[];

uniform vec3 cameraPos;

out vec3 tcPosition[];
out vec3 tcNormal[];
out vec2 tcTexCoord[];

float edgeLevel(vec3 a, vec3 b)
{
    float len = distance(a, b);
    float dist = max(distance(cameraPos, 0.5 * (a + b)), 0.001);
    return clamp(24.0 * len / dist, 1.0, 32.0);
}

void main()
{
    tcPosition[gl_InvocationID] = vsPosition[gl_InvocationID];
    tcNormal[gl_InvocationID] = vsNormal[gl_InvocationID];
    tcTexCoord[gl_InvocationID] = vsTexCoord[gl_InvocationID];
    if (gl_InvocationID == 0) {
        // Outer level i is the edge opposite corner i.
        gl_TessLevelOuter[0] = edgeLevel(vsPosition[1], vsPosition[2]);
        gl_TessLevelOuter[1] = edgeLevel(vsPosition[2], vsPosition[0]);
        gl_TessLevelOuter[2] = edgeLevel(vsPosition[0], vsPosition[1]);
        gl_TessLevelInner[0] = max(gl_TessLevelOuter[0], max(gl_TessLevelOuter[1], gl_TessLevelOuter[2]));
    }
}
