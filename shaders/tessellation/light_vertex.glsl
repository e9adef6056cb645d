// Sea-floor patches for the light's view: the same instanced grid as the camera's (after
// shaders/common/patch_grid.glsl).
out vec3 vsPosition;

void main()
{
    vsPosition = patchCorner(2.0 * sideHalfLength, 0.0);
}
