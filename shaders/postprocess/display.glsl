// Shows a filter's output texture over the whole target (after decl.glsl and knobs.glsl,
// behind shaders/raymarch/quad.vertex). Negative and non-finite values, which a float
// texture may hold, show as black rather than as whatever the target makes of them.
uniform sampler2D inImage;

in vec2 texCoord;

layout(location = 0) out vec4 color;

void main()
{
    vec3 c = texture(inImage, texCoord).rgb;
    if (any(isnan(c)) || any(isinf(c)))
        c = vec3(0.0);
    color = vec4(max(c, vec3(0.0)), 1.0);
}
