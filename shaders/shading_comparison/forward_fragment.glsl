// Forward pass into the G-buffer: material colour (the diffuse map where the material has
// one), view-space normal (perturbed by the normal map where it has one), view-space
// position and linear view depth. The w components carry what the composite needs: the
// specular strength, the ambient-occlusion mask, the glossiness.
in vec3 viewPosition;
in vec3 viewNormal;
in vec2 texCoord;

uniform vec4 diffuseUniform;
uniform vec3 specularUniform;
uniform float glossiness;
uniform int useDiffuseTexture;
uniform int useNormalMap;
uniform int useSpecularMap;
uniform sampler2D diffuseSampler;
uniform sampler2D normalSampler;
uniform sampler2D specularSampler;
uniform float ssaoMask;

layout(location = 0) out vec4 diffuse;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 depth;

// A tangent frame from the screen-space derivatives of position and texture coordinate.
vec3 perturbNormal(vec3 n, vec3 p, vec2 uv, vec3 mapped)
{
    vec3 dp1 = dFdx(p), dp2 = dFdy(p);
    vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
    vec3 t = dp1 * duv2.y - dp2 * duv1.y;
    vec3 b = dp2 * duv1.x - dp1 * duv2.x;
    float s = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
    mat3 tbn = mat3(t * s, b * s, n);
    return safeNormalize(tbn * (mapped * 2.0 - 1.0));
}

void main()
{
    vec4 albedo = diffuseUniform;
    if (useDiffuseTexture != 0)
        albedo *= texture(diffuseSampler, texCoord);
    vec3 n = safeNormalize(viewNormal);
    if (!gl_FrontFacing)
        n = -n;
    if (useNormalMap != 0)
        n = perturbNormal(n, viewPosition, texCoord, texture(normalSampler, texCoord).rgb);
    vec3 spec = specularUniform;
    if (useSpecularMap != 0)
        spec *= texture(specularSampler, texCoord).rgb;
    diffuse = vec4(albedo.rgb, luminance(spec));
    normal = vec4(n, ssaoMask);
    position = vec4(viewPosition, glossiness);
    depth = vec4(-viewPosition.z, 0.0, 0.0, 1.0);
}
