// Light view of the particles: each one writes its distance from the light, which the
// particle pass compares against to find what lies in shadow.
layout(location = 0) in vec4 posAttrib;   // position (model space), u

uniform mat4 toScreen;     // model to the light's clip space
uniform mat4 posToWorld;
uniform vec3 lightPos;
uniform float lightImageScale; // the light's image has the screen's size and a square lens:
                               // its longer side over 640 (at least 1)

out float lightDistance;

// Splats a little wider than the particle spacing on the light's image (of a 640 x 360
// screen; the spacing in texels grows with the image's longer side, across which the lens
// spans as much as down the shorter one), so that the surface the particles sample has no
// holes the light could shine through.
const float SHADOW_SPLAT_SIZE = 3.0;

void main()
{
    vec4 world = posToWorld * vec4(posAttrib.xyz, 1.0);
    lightDistance = length(world.xyz - lightPos);
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    gl_PointSize = SHADOW_SPLAT_SIZE * lightImageScale;
}
