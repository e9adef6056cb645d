// The submarine as a cloud of surface particles. Each particle is lit once here (the
// fragment stage only shapes the dot): its material's texture, chosen with constant
// indices because a per-particle index into a sampler array is not reliable everywhere,
// under the light from above, with a rim of sea light.
layout(location = 0) in vec4 posAttrib;      // position (mesh space), u
layout(location = 1) in vec4 normalAttrib;   // normal (mesh space), v
layout(location = 2) in float submeshAttrib;

struct ParticleMaterial {
    vec3 diffuse;
    int textureIndex;
    vec3 specular;
    int reserved;
};

layout(std430, binding = 0) readonly buffer Materials {
    ParticleMaterial materials[];
};

// The particle records themselves (MeshParticle, 12 floats): the rest position tells how
// far a particle has drifted since the hull broke up.
layout(std430, binding = 1) readonly buffer Records {
    float records[];
};

const int MAX_TEXTURES = 4;
uniform sampler2D diffuseSamplers[MAX_TEXTURES];

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform vec3 lightPos;
uniform vec3 lightDirection;
uniform vec3 cameraPosition;
uniform vec3 lightColor;
uniform vec3 seaColor;
uniform vec2 screenSize;

out vec3 particleColor;
out vec3 worldNormal;
out vec3 worldPos;
out float viewDistance;

vec3 materialColor(int m, vec2 uv)
{
    vec3 c = materials[m].diffuse;
    int t = materials[m].textureIndex;
    for (int k = 0; k < MAX_TEXTURES; ++k)
        if (k == t)
            c *= textureLod(diffuseSamplers[k], uv, 0.0).rgb;
    return c;
}

void main()
{
    vec4 world = posToWorld * vec4(posAttrib.xyz, 1.0);
    worldPos = world.xyz;
    vec3 n = normalize((normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz + vec3(1e-6));
    worldNormal = n;
    int m = clamp(int(submeshAttrib + 0.5), 0, max(materials.length() - 1, 0));
    vec3 albedo = materialColor(m, vec2(posAttrib.w, normalAttrib.w));

    vec3 v = normalize(cameraPosition - world.xyz);
    vec3 l = -lightDirection;
    float ndl = max(dot(n, l) * 0.7 + 0.3, 0.0);
    vec3 h = normalize(l + v);
    float spec = pow(max(dot(n, h), 0.0), 24.0);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 2.5);
    uint hv = uint(gl_VertexID) * 2654435761u;
    hv ^= hv >> 15u;
    float twinkle = 0.8 + 0.4 * float(hv & 1023u) / 1023.0;
    vec3 c = albedo * (seaColor * 60.0 + lightColor * 8.0 * ndl) + lightColor * 4.0 * spec;
    c += vec3(0.2, 0.5, 0.8) * rim * 0.35;
    // Running lights: one particle in forty glows on its own, cold or warm.
    if (((hv >> 10u) % 40u) == 0u)
        c += ((hv & 2048u) != 0u ? vec3(1.0, 0.55, 0.25) : vec3(0.3, 0.8, 1.0)) * 0.45;
    // Drifting particles burn bright as they tear away, then cool as they slow.
    int b = gl_VertexID * 12;
    vec3 rest = vec3(records[b + 9], records[b + 10], records[b + 11]);
    float drift = length(posAttrib.xyz - rest);
    float heat = smoothstep(1.0, 15.0, drift) * (1.0 - smoothstep(40.0, 160.0, drift));
    c += mix(vec3(0.25, 0.7, 1.0), vec3(1.0, 0.5, 0.2), float((hv & 7u) == 0u)) * heat * 0.22;
    float dist = length(cameraPosition - world.xyz);
    c = mix(c * twinkle, seaColor * 6.0, 1.0 - exp(-dist / 7000.0));
    particleColor = c;
    viewDistance = dist;

    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    float w = max(gl_Position.w, 1.0);
    float lines = screenSize.y > 0.0 ? screenSize.y : 360.0;
    gl_PointSize = clamp(1500.0 * (lines / 360.0) / w, 1.0, 2.5);
}
