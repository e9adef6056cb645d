// Light shafts through the water: each pixel marches from the camera to what it sees (or
// to the haze distance) and sums the in-scattered light at points the light reaches. The
// light's distance map decides "reaches" (towers and ribbons cut shadow columns), and a
// caustic pattern across the light's image breaks the light from the surface into beams.
//
// Few steps, each pixel starting at its own fraction of a step, a fraction that changes
// every frame the camera moves: the six blur passes that follow turn the dither into
// smooth shafts.
uniform vec3 camPos;
uniform vec3 lightPos;
uniform vec3 lightDir;
uniform mat4 toLightClip;
uniform mat4 toInvClip;
uniform vec3 lightColor;
uniform sampler2D positionMap;
uniform sampler2D depthMap;

in vec2 texCoord;

layout(location = 0) out vec4 outColor;

const int STEPS = 6;
const float MAX_DISTANCE = 9000.0;
const float HAZE = 1.0 / 5200.0;     // extinction per unit
const float GAIN = 1.25;
const float BIAS = 30.0;

float hashGrid(vec2 c)
{
    uvec2 q = uvec2(ivec2(c) + 4096);
    uint h = q.x * 1597334677u ^ q.y * 3812015801u;
    h = (h ^ (h >> 15u)) * 2246822519u;
    return float(h >> 8u) * (1.0 / 16777216.0);
}

// Beams of light from the surface: a cell pattern in the light's image, each cell lit by
// its own amount, soft at the edges so the beams have round shoulders.
float caustics(vec2 uv)
{
    vec2 p = uv * 90.0;
    vec2 c = floor(p);
    vec2 f = fract(p) - 0.5;
    float beam = step(0.7, hashGrid(c));
    float edge = 1.0 - smoothstep(0.12, 0.48, length(f));
    return 0.05 + 0.95 * beam * edge;
}

void main()
{
    // The G-buffer has the picture's size: a pixel reads its own texel.
    ivec2 gsize = textureSize(positionMap, 0);
    vec4 pos = texelFetch(positionMap, clamp(ivec2(texCoord * vec2(gsize)), ivec2(0), gsize - 1), 0);
    vec3 end;
    // Pixels no object covers hold the clear colour, near the world origin, which nothing
    // of the scene comes close to: they march to the haze distance.
    bool open = dot(pos.xyz, pos.xyz) <= 1.0;
    if (!open) {
        end = pos.xyz;
    } else {
        vec4 far = toInvClip * vec4(texCoord * 2.0 - 1.0, 1.0, 1.0);
        end = far.xyz / far.w;
    }
    vec3 ray = end - camPos;
    float len = min(length(ray), MAX_DISTANCE);
    vec3 dir = ray / max(length(ray), 1e-3);
    float stepLen = len / float(STEPS);
    // The start moves with the camera and the lens from frame to frame, so the dither's
    // grain shifts and averages out instead of standing over the picture as a fixed pattern.
    float frame = floor(fract(dot(camPos, vec3(0.0131, 0.0077, 0.0109)) + toInvClip[0][0] * 7.31) * 64.0);
    vec2 grain = gl_FragCoord.xy + frame * vec2(47.0, 17.0) * 0.695;
    float jitter = fract(52.9829189 * fract(dot(grain, vec2(0.06711056, 0.00583715))));

    // Forward scattering: shafts glow brighter when the camera looks along the light.
    float mu = dot(dir, lightDir);
    float m = max(mu, 0.0);
    float phase = 0.6 + 0.8 * m * m * m;

    // The ray's point, its place in the light's clip space, its squared distance from the
    // light and the haze's attenuation all change by a fixed rule each step: one matrix
    // product, one exponential and no square root per pixel. The squared distance grows by
    // a difference that itself grows by 2|dp|^2 a step.
    float t0 = jitter * stepLen;
    vec3 p = camPos + dir * t0;
    vec3 dp = dir * stepLen;
    vec4 lc = toLightClip * vec4(p, 1.0);
    vec4 dlc = toLightClip * vec4(dp, 0.0);
    vec3 q = p - lightPos;
    float d2 = dot(q, q);
    float dd2 = 2.0 * dot(q, dp) + dot(dp, dp);
    float ddd2 = 2.0 * dot(dp, dp);
    float atten = exp(-t0 * HAZE);
    float datten = exp(-stepLen * HAZE);
    // The depth map is read texel by texel: neighbouring pixels sample far apart in the
    // light's image, where filtering would pick the nearest texel anyway, and the blur
    // that follows smooths whatever a filtered read would have.
    ivec2 mapSize = textureSize(depthMap, 0);
    vec2 texels = vec2(mapSize);
    float sum = 0.0;
    // Steps behind the light or outside its image count nothing; a mask rather than a
    // branch, as the driver pays for both sides of one anyway.
    for (int i = 0; i < STEPS; ++i, lc += dlc, atten *= datten, d2 += dd2, dd2 += ddd2) {
        vec2 luv = lc.xy / lc.w * 0.5 + 0.5;
        bool inside = lc.w > 0.0 && all(greaterThanEqual(luv, vec2(0.0))) && all(lessThanEqual(luv, vec2(1.0)));
        float occ = texelFetch(depthMap, clamp(ivec2(luv * texels), ivec2(0), mapSize - 1), 0).x;
        float reach = occ + BIAS;
        float lit = (inside && (occ <= 0.0 || d2 < reach * reach)) ? 1.0 : 0.0;
        sum += lit * caustics(luv) * atten;
    }
    float scatter = sum * stepLen * HAZE * GAIN * phase;
    vec3 c = lightColor * scatter * 5.0;
    // Open water brightens towards the surface far above, like a sky seen from below.
    float up = max(dir.y, 0.0);
    if (open)
        c += lightColor * (0.08 + 0.9 * up * up * sqrt(up));
    outColor = vec4(c, 1.0);
}
