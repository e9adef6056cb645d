// Sea-floor terrain as instanced patches (after shaders/common/patch_grid.glsl):
// numInstancesX x numInstancesX quads of side 2 sideHalfLength around the origin, one patch
// of four corners per instance. The corners come from gl_VertexID, so the draw needs no
// vertex buffer.
out vec3 vsPosition;

void main()
{
    vsPosition = patchCorner(2.0 * sideHalfLength, 0.0);
}
