// Extruded lettering placed in the city (after shaders/common/static_mesh_vertex.glsl,
// which declares what it reads and writes).
void main()
{
    staticMeshVertex();
}
