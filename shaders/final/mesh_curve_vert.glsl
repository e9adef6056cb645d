// The knot tube into the G-buffer: world position, world normal and the metal's texture
// coordinates, tiled so that one tile is about as long as it is wide on the tube.
//
// Half the closed tube faces away from the camera and is hidden by the other half. Its
// vertices go beyond the far plane at their own screen position: a triangle with all three
// there is dropped before set-up (the costly part of this pass on a software rasteriser),
// and one with only some keeps its own screen footprint, pushed further back, where the
// front faces cover it. Only vertices clearly past edge-on go: the tube's face normals stay
// within 4 degrees of its vertex normals, so a vertex more than 7 degrees past edge-on
// touches hidden triangles only, and the silhouette is untouched.
layout(location = 0) in vec4 posAttrib;      // position, u (along the knot)
layout(location = 1) in vec4 normalAttrib;   // surface normal, v (around the section)

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform vec3 cameraPosition;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;

const vec2 TILES = vec2(44.0, 4.0);
const float HIDDEN_FACING = -0.12;   // sin(7 degrees) past edge-on

void main()
{
    worldPos = (posToWorld * vec4(posAttrib.xyz, 1.0)).xyz;
    worldNormal = (normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz;
    uv = vec2(posAttrib.w, normalAttrib.w) * TILES;
    vec4 clip = toScreen * vec4(posAttrib.xyz, 1.0);
    float facing = dot(normalize(worldNormal), normalize(cameraPosition - worldPos));
    if (facing < HIDDEN_FACING)
        clip.z = 2.0 * clip.w;
    gl_Position = clip;
}
