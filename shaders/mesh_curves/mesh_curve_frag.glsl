// Ribbons as dark glassy tubes with neon edges along the star's tips, brightest at the
// growing head, lit from above and hazed with distance.
uniform vec3 lightPos;
uniform vec3 lightDirection;
uniform vec3 cameraPosition;
uniform vec3 lightColor;
uniform vec3 seaColor;

in vec3 worldPos;
in vec3 worldNormal;
in float profileV;
in float headGlow;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

// Tips of the star along the cross-section parameter v.
const float TIPS = 5.0;

void main()
{
    vec3 n = normalize(worldNormal);
    vec3 v = normalize(cameraPosition - worldPos);
    vec3 l = -lightDirection;
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float spec = pow(max(dot(n, h), 0.0), 40.0);
    float rim = pow(1.0 - abs(dot(n, v)), 2.0);
    float tip = abs(fract(profileV * TIPS) - 0.5) * 2.0;     // 1 on a tip, 0 between
    float edge = smoothstep(0.8, 1.0, tip);

    vec3 body = vec3(0.06, 0.08, 0.14) * (seaColor * 60.0 + lightColor * 5.0 * ndl);
    vec3 neon = mix(vec3(0.1, 0.75, 1.0), vec3(1.0, 0.35, 0.75), headGlow);
    vec3 c = body + lightColor * 5.0 * spec + neon * (edge * 0.35 + rim * 0.12) + neon * headGlow * 1.1;
    float dist = length(cameraPosition - worldPos);
    c = mix(c, seaColor * 6.0, 1.0 - exp(-dist / 8000.0));
    diffuseColor = vec4(c, 1.0);
    normal = vec4(n, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(dist, 0.0, 0.0, 1.0);
}
