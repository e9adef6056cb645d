// The knot tube into the G-buffer: world position, world normal and the metal's texture
// coordinates, tiled so that one tile is about as long as it is wide on the tube. Comes
// after shaders/common/tube_vertex.glsl, which reads the vertex.
uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;

const vec2 TILES = vec2(44.0, 4.0);

void main()
{
    TubeVertex v = tubeVertex();
    vec4 posAttrib = v.positionU;
    vec4 normalAttrib = v.normalV;
    worldPos = (posToWorld * vec4(posAttrib.xyz, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz;
    uv = vec2(posAttrib.w, normalAttrib.w) * TILES;
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
}
