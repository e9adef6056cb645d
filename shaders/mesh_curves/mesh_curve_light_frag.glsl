// Distance from the light for the shadow lookups.
const vec3 LIGHT_POS = vec3(2100.0, 14000.0, 1900.0);

in vec3 worldPos;

layout(location = 0) out vec4 position;

void main()
{
    position = vec4(distance(worldPos, LIGHT_POS), 0.0, 0.0, 1.0);
}
