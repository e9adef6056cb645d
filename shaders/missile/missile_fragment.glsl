// The missile into the G-buffer: its painted texture under the light from above with a
// glossy highlight, and a hot glow at the tail where the exhaust would be.
uniform sampler2D diffuseTex;
uniform vec4 specularColor;   // rgb, glossiness
uniform vec3 lightColor;
uniform vec3 seaColor;
uniform vec3 lightPos;
uniform vec3 lightDir;
uniform vec3 cameraPosition;

in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;
in float along;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

void main()
{
    vec3 n = normalize(worldNormal);
    vec3 v = normalize(cameraPosition - worldPos);
    vec3 l = -lightDir;
    vec3 albedo = texture(diffuseTex, uv).rgb;
    float ndl = max(dot(n, l) * 0.6 + 0.4, 0.0);
    vec3 h = normalize(l + v);
    float gloss = max(specularColor.w, 4.0);
    float spec = pow(max(dot(n, h), 0.0), gloss);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    vec3 c = albedo * (seaColor * 30.0 + lightColor * 5.0 * ndl) + specularColor.rgb * lightColor * 6.0 * spec;
    c += vec3(0.35, 0.6, 1.0) * rim * 0.25;
    c += vec3(1.0, 0.45, 0.15) * smoothstep(0.93, 1.0, along) * 2.5;
    float dist = length(cameraPosition - worldPos);
    c = mix(c, seaColor * 6.0, 1.0 - exp(-dist / 7000.0));
    diffuseColor = vec4(c, 1.0);
    normal = vec4(n, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(dist, 0.0, 0.0, 1.0);
}
