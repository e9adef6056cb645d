// The space scene's final image: the G-buffer colour with the blurred god rays added,
// tinted from violet at their root to a warm rose where they fade.
uniform sampler2D meshColorTex;
uniform sampler2D godrayColorTex;

in vec2 texCoord;

layout(location = 0) out vec4 colorOut;

void main()
{
    vec3 c = texture(meshColorTex, texCoord).rgb;
    float rays = texture(godrayColorTex, texCoord).r;
    vec3 tint = mix(vec3(1.0, 0.45, 0.7), vec3(0.55, 0.5, 1.0), clamp(rays * 1.6, 0.0, 1.0));
    c += tint * rays * 0.9;
    colorOut = vec4(c, 1.0);
}
