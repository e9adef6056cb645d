// Shapes each city point: the round bokeh sprite, or for points close to the lens the
// hexagonal frame of the sprite strip (four 128-pixel frames side by side: disc, hexagon,
// ring, glow). Both are symmetric, so the origin of gl_PointCoord does not matter.
uniform sampler2D bokehTexture;
uniform sampler2D bokehTextureStrip;

in vec4 spriteColor;
in float ringMix;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 extra;

void main()
{
    float shape = texture(bokehTexture, gl_PointCoord).r;
    if (ringMix > 0.0) {
        float ring = texture(bokehTextureStrip, vec2((1.0 + clamp(gl_PointCoord.x, 0.02, 0.98)) * 0.25, gl_PointCoord.y)).r;
        shape = mix(shape, ring, ringMix);
    }
    color = vec4(spriteColor.rgb, spriteColor.a * shape);
    extra = vec4(0.0);
}
