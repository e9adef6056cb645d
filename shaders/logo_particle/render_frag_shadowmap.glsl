// The nearest distance from the light wins through the depth test; 0 (the clear value)
// means that nothing is there.
in float lightDistance;

layout(location = 0) out vec4 shadowOUT;

void main()
{
    shadowOUT = vec4(lightDistance, 0.0, 0.0, 0.0);
}
