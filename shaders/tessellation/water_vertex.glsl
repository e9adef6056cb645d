// The water surface seen from below: one big quad patch per instance at the surface height,
// corners from gl_VertexID.
uniform float sideHalfLength;
uniform int numInstancesX;

out vec3 vsPosition;

const float SURFACE_HEIGHT = 13000.0;

void main()
{
    int n = max(numInstancesX, 1);
    int ix = gl_InstanceID % n;
    int iz = gl_InstanceID / n;
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 cell = (vec2(ix, iz) - float(n) * 0.5 + corner) * (8.0 * sideHalfLength);
    vsPosition = vec3(cell.x, SURFACE_HEIGHT, cell.y);
}
