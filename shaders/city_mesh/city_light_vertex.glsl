// The city in the light's view (after shaders/common/static_mesh_light_vertex.glsl, which
// declares what it reads and writes).
void main()
{
    staticMeshLightVertex();
}
