// Lettering as a neon sign: its own colour glowing, a little light from above on top.
uniform sampler2D diffuseSampler;
uniform int useDiffuseTexture;
uniform vec4 diffuseUniform;
uniform vec3 seaColor;
uniform vec3 lightColor;
uniform vec3 lightDirection;
uniform vec3 lightPosition;
uniform vec3 cameraPosition;

in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

void main()
{
    vec3 n = normalize(worldNormal);
    vec3 albedo = useDiffuseTexture != 0 ? texture(diffuseSampler, uv).rgb : diffuseUniform.rgb;
    float ndl = max(dot(n, -lightDirection), 0.0);
    vec3 c = albedo * (0.6 + lightColor * 3.0 * ndl) + seaColor * 4.0;
    float dist = length(cameraPosition - worldPos);
    diffuseColor = vec4(c, 1.0);
    normal = vec4(n, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(dist, 0.0, 0.0, 1.0);
}
