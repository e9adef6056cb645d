// Ribbon tubes in the light's view (world coordinates already). Comes after
// shaders/common/ribbon_vertex.glsl, which reads the vertex.
uniform mat4 toScreen;

out vec3 worldPos;

void main()
{
    worldPos = ribbonVertexAt(ribbonVertexIndex()).posU.xyz;
    gl_Position = toScreen * vec4(worldPos, 1.0);
}
