// The space scene's final image: the G-buffer colour with the blurred god rays added,
// tinted from violet at their root to a warm rose where they fade.
uniform sampler2D meshColorTex;
uniform sampler2D godrayColorTex;

in vec2 texCoord;

layout(location = 0) out vec4 colorOut;

void main()
{
    // Both images are the target's size: the texel under the fragment, at half the cost of
    // a bilinear fetch on a software rasteriser.
    ivec2 size = textureSize(meshColorTex, 0);
    ivec2 texel = clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1);
    vec3 c = texelFetch(meshColorTex, texel, 0).rgb;
    float rays = texelFetch(godrayColorTex, texel, 0).r;
    vec3 tint = mix(vec3(1.0, 0.45, 0.7), vec3(0.55, 0.5, 1.0), clamp(rays * 1.6, 0.0, 1.0));
    c += tint * rays * 0.9;
    colorOut = vec4(c, 1.0);
}
