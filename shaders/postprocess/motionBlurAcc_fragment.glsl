// Motion-blur accumulation: this frame's colour at a quarter weight, blended
// (src alpha, one minus src alpha) over the frames before it, so a moving object leaves a
// trail that fades by a quarter each frame.
uniform sampler2D colorMap;

in vec2 texCoord;

layout(location = 0) out vec4 color;

const float TRAIL_WEIGHT = 0.25;

void main()
{
    color = vec4(texture(colorMap, texCoord).rgb, TRAIL_WEIGHT);
}
