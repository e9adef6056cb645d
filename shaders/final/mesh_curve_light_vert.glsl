// The knot seen from the light above it. The depth kept is the light-view depth (clip w),
// which the shading and the light-shaft march compute the same way for their own points.
// Comes after shaders/common/tube_vertex.glsl, which reads the vertex: the same vertices as
// the G-buffer's.
uniform mat4 toScreen;
uniform mat4 toWorld;

out float lightDepth;

void main()
{
    gl_Position = toScreen * vec4(tubeVertex().positionU.xyz, 1.0);
    lightDepth = gl_Position.w;
}
