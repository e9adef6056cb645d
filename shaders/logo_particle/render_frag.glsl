// Shapes each sprite as a soft disc and writes the G-buffer layers. Point smoothing cuts
// the disc and scales every alpha by its coverage, so nothing is kept in .w. The layers are
// screen-blended like the colour, which only stays bounded for values in [0, 1]: normal,
// position and depth are written in such encodings.
flat in vec3 particleColor;
flat in vec3 worldNormal;
flat in vec3 worldPos;
flat in float viewDepth;
flat in vec3 spriteShape;   // centre in window pixels, 2 / diameter

layout(location = 0) out vec4 diffuseColorOUT;
layout(location = 1) out vec4 normalOUT;
layout(location = 2) out vec4 positionOUT;
layout(location = 3) out vec4 depthOUT;

// World positions within +-POSITION_RANGE map to [0, 1]; depth DEPTH_HALF maps to 0.5.
const float POSITION_RANGE = 100.0;
const float DEPTH_HALF = 50.0;

void main()
{
    // From the centre to the pixel, 1 at the sprite's edge.
    vec2 d = (gl_FragCoord.xy - spriteShape.xy) * spriteShape.z;
    float falloff = 1.0 - smoothstep(0.35, 1.0, length(d));
    diffuseColorOUT = vec4(particleColor * falloff, 0.0);
    normalOUT = vec4((worldNormal * 0.5 + 0.5) * falloff, 0.0);
    positionOUT = vec4(clamp(worldPos / POSITION_RANGE * 0.5 + 0.5, 0.0, 1.0) * falloff, 0.0);
    depthOUT = vec4(viewDepth / (viewDepth + DEPTH_HALF) * falloff, 0.0, 0.0, 0.0);
}
