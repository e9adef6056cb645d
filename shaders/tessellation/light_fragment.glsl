// Distance from the light, the value every shadow lookup of the scene compares against.
const vec3 LIGHT_POS = vec3(2100.0, 14000.0, 1900.0);

in vec3 tePosition;

layout(location = 0) out vec4 position;

void main()
{
    position = vec4(distance(tePosition, LIGHT_POS), 0.0, 0.0, 1.0);
}
