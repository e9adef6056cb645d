// The last picture: the lit knot with its light shafts added, and a vignette that closes
// in on it.
uniform sampler2D meshTex;
uniform sampler2D godrayBlurTex;

in vec2 texCoord;

layout(location = 0) out vec4 color;

void main()
{
    vec3 c = texture(meshTex, texCoord).rgb + texture(godrayBlurTex, texCoord).rgb;
    vec2 d = texCoord - 0.5;
    float vignette = 1.0 - 0.9 * dot(d, d);
    color = vec4(max(c, vec3(0.0)) * vignette, 1.0);
}
