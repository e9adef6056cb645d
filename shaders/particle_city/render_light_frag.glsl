// Distance to the light in .x (vec4 output: the only kind that is safe with point states).
in float lightDistance;

layout(location = 0) out vec4 position;

void main()
{
    position = vec4(lightDistance, 0.0, 0.0, 1.0);
}
