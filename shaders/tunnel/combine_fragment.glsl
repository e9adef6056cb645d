// The tunnel's picture: the scene colour, plus the blurred light shafts when the frame
// drew them, with a soft vignette that keeps the eye on the centre of the city.
uniform sampler2D meshColorTex;
uniform sampler2D godrayColorTex;
uniform int useGodray;

in vec2 texCoord;

layout(location = 0) out vec4 color;

void main()
{
    vec3 c = texture(meshColorTex, texCoord).rgb;
    if (useGodray != 0)
        c += texture(godrayColorTex, texCoord).rgb;
    vec2 d = texCoord - 0.5;
    float vignette = 1.0 - 0.55 * dot(d, d) * 2.0;
    color = vec4(max(c, vec3(0.0)) * vignette, 1.0);
}
