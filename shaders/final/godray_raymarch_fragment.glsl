// Light shafts under the lamp above the knot: each pixel's view ray is walked from the eye
// to the surface the G-buffer holds there (or far into the empty space where it holds
// none: position w is 1 only on geometry), and every step adds the light that reaches it
// past the knot, by the light's depth image. Steps outside the light's image see the lamp
// unhindered; the spot's own cone fades the light towards its edge. A dithered start per
// pixel turns the banding of few steps into fine noise that the blur then removes.
uniform vec3 camPos;
uniform vec3 lightPos;
uniform vec3 lightDir;
uniform mat4 toLightClip;
uniform vec3 lightColor;
uniform mat4 toInvClip;
uniform sampler2D positionMap;
uniform sampler2D depthMap;

in vec2 texCoord;

layout(location = 0) out vec4 outColor;

const int STEPS = 8;
const float MAX_DISTANCE = 52000.0;
const float DENSITY = 0.6 / 52000.0;   // enough to read as light in the air round the knot
const float SHADOW_BIAS = 220.0;

float dither(vec2 p)
{
    return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715))));
}

// A step's light-clip position comes in interpolated from the ray's two ends (clip space
// is linear along a line), so a step costs one fetch and no matrix. A software rasteriser
// runs the fetch of a step outside the spot's cone too, masked: there it reads the image's
// centre for every pixel, which moves no memory.
float visible(vec4 clip, bool inCone)
{
    if (clip.w <= 0.0)
        return 0.0;   // above the lamp: it shines downwards only
    vec2 st = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(st, vec2(0.0))) || any(greaterThan(st, vec2(1.0))))
        return 1.0;
    float occluder = texture(depthMap, inCone ? st : vec2(0.5)).x;
    return (occluder <= 0.0 || occluder > clip.w - SHADOW_BIAS) ? 1.0 : 0.0;
}

void main()
{
    // The G-buffer is the picture's size: the fragment's own texel.
    ivec2 size = textureSize(positionMap, 0);
    vec4 g = texelFetch(positionMap, clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1), 0);
    vec2 ndc = texCoord * 2.0 - 1.0;
    vec4 farP = toInvClip * vec4(ndc, 1.0, 1.0);
    vec3 dir = normalize(farP.xyz / farP.w - camPos);
    float len = g.w > 0.5 ? length(g.xyz - camPos) : MAX_DISTANCE;
    len = min(len, MAX_DISTANCE);

    float stepLen = len / float(STEPS);
    // The start moves with the camera and the lens from frame to frame, so the dither's
    // grain shifts and averages out instead of standing over the picture as a fixed pattern.
    float frame = floor(fract(dot(camPos, vec3(0.0131, 0.0077, 0.0109)) + toInvClip[0][0] * 7.31) * 64.0);
    vec2 grain = gl_FragCoord.xy + frame * vec2(47.0, 17.0) * 0.695;
    float t0 = stepLen * dither(grain);
    vec3 p = camPos + dir * t0;
    vec3 dp = dir * stepLen;
    vec4 clip = toLightClip * vec4(p, 1.0);
    vec4 dclip = toLightClip * vec4(dp, 0.0);
    vec3 ld = normalize(lightDir);
    float sum = 0.0;
    for (int i = 0; i < STEPS; ++i) {
        vec3 toP = p - lightPos;
        float d2 = dot(toP, toP);
        float cone = smoothstep(0.45, 0.85, dot(toP, ld) * inversesqrt(max(d2, 1.0)));
        bool inCone = cone > 0.0;
        float lit = visible(clip, inCone);
        if (inCone)
            sum += lit * cone / (1.0 + d2 * 1.2e-9);
        p += dp;
        clip += dclip;
    }
    // Forward scattering: brighter when looking towards the lamp.
    float phase = 0.6 + 0.4 * max(dot(dir, -ld), 0.0);
    vec3 c = lightColor * sum * stepLen * DENSITY * phase;
    outColor = vec4(c, 1.0);
}
