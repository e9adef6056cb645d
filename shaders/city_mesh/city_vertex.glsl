// The city into the G-buffer (after shaders/common/static_mesh_vertex.glsl, which declares
// what it reads and writes), with its place in the light's clip space for the fragment's
// shadow lookup. Its normalToWorld is the model matrix itself: a uniform scale and a move,
// so a world position's w is 1.
uniform mat4 toLightScreen;

out vec4 lightClip;

void main()
{
    staticMeshVertex();
    lightClip = toLightScreen * vec4(worldPos, 1.0);
}
