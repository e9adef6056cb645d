// Shadow pass, fragment stage: the distance from the light at (0, 25, 0), at output 0,
// which the shadow framebuffer's one draw buffer sends to the shadow texture. The texture
// is cleared to 0, which the composite reads as "nothing between here and the light".
in vec3 worldPos;

layout(location = 0) out vec4 depth;

void main()
{
    depth = vec4(length(worldPos - vec3(0.0, 25.0, 0.0)), 0.0, 0.0, 1.0);
}
