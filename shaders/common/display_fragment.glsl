// Shows one texture on the full screen as it is, for looking at an intermediate image of a
// scene (with shaders/common/display_vertex.glsl).
uniform sampler2D displayTex;

in vec2 texCoord;

layout(location = 0) out vec4 color;

void main()
{
    color = vec4(texture(displayTex, texCoord).rgb, 1.0);
}
