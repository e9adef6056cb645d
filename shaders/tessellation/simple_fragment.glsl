// Sea floor into the G-buffer: sand lit from above through the light's distance map, with
// the shadow filtered over one of four 3 x 3 offset sets chosen per pixel.
uniform vec3 seaColor;
uniform vec3 lightColorUniform;
uniform vec3 lightDirectionUniform;
uniform vec3 lightPosUniform;
uniform vec2 screenSize;
uniform sampler2D depthMap;
uniform vec2 ldSamples[36];

in vec3 tePosition;
in vec3 teNormal;
in vec4 teLightClip;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

float shadow()
{
    if (teLightClip.w <= 0.0)
        return 1.0;
    vec2 uv = teLightClip.xy / teLightClip.w * 0.5 + 0.5;
    vec2 size = vec2(textureSize(depthMap, 0));
    float d = distance(tePosition, lightPosUniform);
    int set = (int(gl_FragCoord.x) + 2 * int(gl_FragCoord.y)) & 3;
    float lit = 0.0;
    for (int i = 0; i < 9; ++i) {
        float occ = texture(depthMap, uv + ldSamples[set * 9 + i] / size).x;
        lit += (occ <= 0.0 || d < occ + 20.0) ? 1.0 : 0.0;
    }
    return lit / 9.0;
}

void main()
{
    vec3 n = normalize(teNormal);
    float ndl = max(dot(n, -lightDirectionUniform), 0.0);
    vec3 sand = vec3(0.32, 0.28, 0.36) * (0.8 + 0.4 * valueNoise(tePosition.xz * 0.05));
    vec3 c = sand * (seaColor * 8.0 + lightColorUniform * 4.0 * ndl * shadow());
    diffuseColor = vec4(c, 1.0);
    normal = vec4(n, 1.0);
    position = vec4(tePosition, 1.0);
    outDepth = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}
