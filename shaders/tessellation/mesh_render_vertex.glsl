// A static mesh into the G-buffer with a shadow lookup (the general form of the city pass;
// after shaders/common/static_mesh_vertex.glsl, which declares what it reads and writes).
void main()
{
    staticMeshVertex();
}
