// The water surface seen from below: one big quad patch per instance at the surface height,
// corners from gl_VertexID (after shaders/common/patch_grid.glsl).
out vec3 vsPosition;

const float SURFACE_HEIGHT = 13000.0;

void main()
{
    vsPosition = patchCorner(8.0 * sideHalfLength, SURFACE_HEIGHT);
}
