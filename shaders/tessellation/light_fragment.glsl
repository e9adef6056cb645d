// The sea floor's distance from the light, the value every shadow lookup of the scene
// compares against (after shaders/common/light_distance.glsl).
in vec3 tePosition;

layout(location = 0) out vec4 position;

void main()
{
    position = lightDistanceTexel(tePosition);
}
