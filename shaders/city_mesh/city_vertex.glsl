// The city into the G-buffer (after shaders/common/static_mesh_vertex.glsl, which declares
// what it reads and writes). Its normalToWorld is the model matrix itself: a uniform scale
// and a move.
void main()
{
    staticMeshVertex();
}
