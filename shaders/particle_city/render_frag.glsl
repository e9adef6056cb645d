// Shapes each city point: the round bokeh sprite, or for points close to the lens the
// hexagonal frame of the sprite strip (four 128-pixel frames side by side: disc, hexagon,
// ring, glow). Both are symmetric, so the origin of gl_PointCoord does not matter.
//
// One fetch gives both shapes: the strip's green channel holds the disc in every frame, as
// bokeh.png holds it, so the hexagon's frame read for red reads the disc for green. Where
// the city swirls past the lens its near rings cover the screen many times over, and a
// second filtered read through the mipmap chain, for every one of their fragments, was a
// seventh of the frame. The scene still binds bokehTexture, which nothing here reads now.
uniform sampler2D bokehTexture;
uniform sampler2D bokehTextureStrip;

in vec4 spriteColor;
in float ringMix;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 extra;

void main()
{
    vec2 shapes = texture(bokehTextureStrip, vec2((1.0 + clamp(gl_PointCoord.x, 0.02, 0.98)) * 0.25, gl_PointCoord.y)).rg;
    float shape = mix(shapes.g, shapes.r, ringMix);
    color = vec4(spriteColor.rgb, spriteColor.a * shape);
    extra = vec4(0.0);
}
