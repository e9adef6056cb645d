// Deep space behind the head: the nebula scrolled sideways by inScrollX and the star field
// over it at a faster rate (nearer, so it slides by more), both faded in by
// inBackgroundFade. The images wrap horizontally; their first row is the top of the sky.
// They keep their proportions on a screen of any shape: the frame of inAspect covers the
// screen, centred, and what does not fit is cropped (above and below on a wider screen, at
// the sides on a taller one), so stars stay round.
uniform sampler2D inTex;
uniform sampler2D inStarTex;
uniform float inScrollX;
uniform float inBackgroundFade;
uniform float inAspect;       // height over width of the images' frame
uniform float screenAspect;   // height over width of the screen

in vec2 texCoord;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;
layout(location = 2) out vec4 positionOut;

void main()
{
    // The share of the frame the screen shows along each axis: 1 along the one it fills.
    float ratio = screenAspect / inAspect;
    vec2 shown = ratio < 1.0 ? vec2(1.0, ratio) : vec2(1.0 / ratio, 1.0);
    vec2 uv = vec2(texCoord.x, 1.0 - texCoord.y) * shown + (0.5 - 0.5 * shown);
    vec3 nebula = texture(inTex, vec2(uv.x + inScrollX, uv.y)).rgb;
    // The stars are drawn a little larger than the screen so their slide shows parallax.
    vec2 suv = (uv - 0.5) * 0.9 + 0.5;
    vec3 stars = texture(inStarTex, vec2(suv.x + inScrollX * 1.8, suv.y)).rgb;
    vec3 c = nebula * nebula * 0.8 + stars * 0.9;
    c *= clamp(inBackgroundFade, 0.0, 1.0);
    colorOut = vec4(c, 1.0);
    normalOut = vec4(0.0);
    positionOut = vec4(0.0, 0.0, -1e4, 1.0);
}
