// Diffuse-textured mesh lit from above, shadowed through the light's distance map with a
// 3 x 3 filter from one of the four offset sets.
uniform sampler2D diffuseSampler;
uniform int useDiffuseTexture;
uniform vec4 diffuseUniform;
uniform sampler2D depthMap;
uniform vec2 ldSamples[36];
uniform vec3 lightPosition;
uniform vec3 lightDirection;
uniform vec3 lightColor;
uniform vec3 seaColor;

in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;
in vec4 lightClip;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

void main()
{
    vec3 n = normalize(worldNormal);
    vec3 albedo = useDiffuseTexture != 0 ? texture(diffuseSampler, uv).rgb : diffuseUniform.rgb;
    float lit = 1.0;
    if (lightClip.w > 0.0) {
        vec2 luv = lightClip.xy / lightClip.w * 0.5 + 0.5;
        vec2 size = vec2(textureSize(depthMap, 0));
        float d = distance(worldPos, lightPosition);
        int set = (int(gl_FragCoord.x) + 2 * int(gl_FragCoord.y)) & 3;
        lit = 0.0;
        for (int i = 0; i < 9; ++i) {
            float occ = texture(depthMap, luv + ldSamples[set * 9 + i] / size).x;
            lit += (occ <= 0.0 || d < occ + 20.0) ? 1.0 : 0.0;
        }
        lit /= 9.0;
    }
    float ndl = max(dot(n, -lightDirection), 0.0);
    diffuseColor = vec4(albedo * (seaColor * 10.0 + lightColor * 4.0 * ndl * lit), 1.0);
    normal = vec4(n, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}
