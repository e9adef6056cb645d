// Drawn additively: white-hot at the head, cooling through orange to a dim red along the
// trail, brightest where the surface turns away from the eye so the tube reads as a glow
// rather than a solid. ribbonAlpha fades the whole meteor in and out.
uniform vec3 cameraPosition;
uniform float ribbonAlpha;

in vec3 worldPos;
in vec3 worldNormal;
in float behindHead;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 extra;

const float TRAIL_RINGS = 90.0;

void main()
{
    vec3 v = normalize(cameraPosition - worldPos);
    float l = length(worldNormal);
    vec3 n = l > 0.0 ? worldNormal / l : v;
    float rim = 1.0 - abs(dot(n, v));
    float t = behindHead / TRAIL_RINGS;
    float heat = exp(-t * 2.2);
    vec3 hot = vec3(1.0, 0.92, 0.75);
    vec3 warm = vec3(1.0, 0.42, 0.08);
    vec3 cool = vec3(0.45, 0.05, 0.03);
    vec3 c = mix(mix(cool, warm, smoothstep(0.0, 0.5, heat)), hot, smoothstep(0.55, 1.0, heat));
    float glow = (0.35 + 1.6 * rim * rim) * (heat * 2.5 + 0.06 * exp(-t * 0.4));
    color = vec4(c * glow, clamp(ribbonAlpha, 0.0, 1.0));
    extra = vec4(0.0);
}
