// Terrain mesh from the height field (after the SDF file): one invocation per grid cell in
// groups of 8 x 8, each writing its two triangles, six vertices of position and normal, at
// 6 x (row x gridSize.x + column). Cell (i, j) spans x from planeStart.x + i planeStep.x
// to one step further, z likewise with j.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

struct TerrainVertex {
    vec4 position;
    vec4 normal;
};

layout(std430, binding = 1) buffer TerrainVertices { TerrainVertex terrainVertices[]; };

uniform uint numThreads;
uniform vec2 planeStart;
uniform vec2 planeStep;
uniform ivec2 gridSize;

vec3 terrainPoint(vec2 xz) { return vec3(xz.x, terrainHeight(xz), xz.y); }

vec3 terrainGradientNormal(vec2 xz)
{
    float e = max(planeStep.x, planeStep.y) * 0.5;
    float hx = terrainHeight(xz + vec2(e, 0.0)) - terrainHeight(xz - vec2(e, 0.0));
    float hz = terrainHeight(xz + vec2(0.0, e)) - terrainHeight(xz - vec2(0.0, e));
    return normalize(vec3(-hx, 2.0 * e, -hz));
}

void emit(uint index, vec2 xz)
{
    terrainVertices[index].position = vec4(terrainPoint(xz), 1.0);
    terrainVertices[index].normal = vec4(terrainGradientNormal(xz), 0.0);
}

void main()
{
    ivec2 cell = ivec2(gl_GlobalInvocationID.xy);
    if (cell.x >= gridSize.x || cell.y >= gridSize.y)
        return;
    uint linear = uint(cell.y * gridSize.x + cell.x);
    if (linear >= numThreads)
        return;
    vec2 a = planeStart + vec2(cell) * planeStep;
    vec2 b = a + vec2(planeStep.x, 0.0);
    vec2 c = a + vec2(0.0, planeStep.y);
    vec2 d = a + planeStep;
    uint base = linear * 6u;
    // Counter-clockwise seen from above (+y).
    emit(base + 0u, a);
    emit(base + 1u, c);
    emit(base + 2u, b);
    emit(base + 3u, b);
    emit(base + 4u, c);
    emit(base + 5u, d);
}
