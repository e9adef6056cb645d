// The city points seen from the light: each writes its distance to the light, for a
// shadow lookup of the particles.
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform vec3 lightPos;
uniform float screenScale;    // the light's image is the screen's size: its longer side over 640

out float lightDistance;

void main()
{
    vec4 world = posToWorld * vec4(posAttrib.xyz, 1.0);
    lightDistance = length(world.xyz - lightPos);
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    gl_PointSize = 2.0 * max(screenScale, 1.0);
}
