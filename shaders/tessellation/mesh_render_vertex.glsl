// A static mesh into the G-buffer with a shadow lookup (the general form of the city pass;
// after shaders/common/static_mesh_vertex.glsl, which declares what it reads and writes):
// its place in the light's clip space besides, for a model matrix that moves, turns and
// scales (so a world position's w is 1).
uniform mat4 toLightScreen;

out vec4 lightClip;

void main()
{
    staticMeshVertex();
    lightClip = toLightScreen * vec4(worldPos, 1.0);
}
