// The city's distance from the light, for the shadow lookups (after
// shaders/common/light_distance.glsl).
in vec3 worldPos;

layout(location = 0) out vec4 position;

void main()
{
    position = lightDistanceTexel(worldPos);
}
