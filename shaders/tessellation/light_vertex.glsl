// Sea-floor patches for the light's view: the same instanced grid as the camera's.
uniform int numInstancesX;
uniform float sideHalfLength;

out vec3 vsPosition;

void main()
{
    int n = max(numInstancesX, 1);
    int ix = gl_InstanceID % n;
    int iz = gl_InstanceID / n;
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 cell = (vec2(ix, iz) - float(n) * 0.5 + corner) * (2.0 * sideHalfLength);
    vsPosition = vec3(cell.x, 0.0, cell.y);
}
