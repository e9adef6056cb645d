// The knot seen from the light above it. The depth kept is the light-view depth (clip w),
// which the shading and the light-shaft march compute the same way for their own points.
//
// Only the side of the closed tube that faces the light can be nearest to it, so that is all
// the depth image needs. Vertices clearly facing away go beyond the far plane at their own
// position in the image, where their triangles are dropped before set-up or lie behind the
// lit side (the threshold and its reason are those of the G-buffer pass, mesh_curve_vert).
layout(location = 0) in vec4 posAttrib;
layout(location = 1) in vec4 normalAttrib;

uniform mat4 toScreen;
uniform mat4 toWorld;

out float lightDepth;

const float HIDDEN_FACING = -0.12;   // sin(7 degrees) past edge-on

// The light's position in the mesh's own space: the one point that toScreen sends to clip
// x = y = w = 0, the centre of the projection (rows 0, 1 and 3 of toScreen, solved).
vec3 projectionCentre(mat4 m)
{
    vec3 a = vec3(m[0][0], m[1][0], m[2][0]);
    vec3 b = vec3(m[0][1], m[1][1], m[2][1]);
    vec3 c = vec3(m[0][3], m[1][3], m[2][3]);
    vec3 bc = cross(b, c), ca = cross(c, a), ab = cross(a, b);
    return -(m[3][0] * bc + m[3][1] * ca + m[3][3] * ab) / dot(a, bc);
}

void main()
{
    vec4 clip = toScreen * vec4(posAttrib.xyz, 1.0);
    lightDepth = clip.w;
    // The tube's model matrix scales evenly, so angles in its own space are those in the world.
    vec3 toLight = projectionCentre(toScreen) - posAttrib.xyz;
    float facing = dot(normalize(normalAttrib.xyz), normalize(toLight));
    if (facing < HIDDEN_FACING)
        clip.z = 2.0 * clip.w;
    gl_Position = clip;
}
