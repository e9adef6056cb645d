// The G-buffer layers of the displaced surface: material colour (darkened in the hollows
// of the displacement), view-space normal, view-space position and view depth.
in vec3 teViewPosition;
in vec3 teViewNormal;
in vec2 teTexCoord;
in float teHeight;

uniform vec4 diffuseUniform;
uniform int useDiffuseTexture;
uniform sampler2D diffuseSampler;

layout(location = 0) out vec4 diffuse;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 depth;

void main()
{
    vec4 base = diffuseUniform;
    if (useDiffuseTexture != 0)
        base *= texture(diffuseSampler, teTexCoord);
    float cavity = mix(0.55, 1.0, clamp(teHeight, 0.0, 1.0));
    diffuse = vec4(base.rgb * cavity, base.a);
    normal = vec4(normalize(teViewNormal), 1.0);
    position = vec4(teViewPosition, 1.0);
    depth = vec4(-teViewPosition.z, 0.0, 0.0, 1.0);
}
