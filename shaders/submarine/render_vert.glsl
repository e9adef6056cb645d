// The submarine as a cloud of surface particles. Each particle is lit once here (the
// fragment stage only shapes the dot): its material's colour, worked out once after the
// particles were made (a particle keeps its material and its place in the texture as it
// drifts), under the light from above, with a rim of sea light.
//
// Every particle is a point (a sprite the fragment stage cuts to a disc), and a software
// rasteriser sets up each one it is given whether it shows or not, while a point outside
// the clip volume costs next to nothing.
// So the particles that cannot add to the picture are sent there before any shading:
//  - while the hull is whole, those on its far side, hidden by the near one;
//  - where many fall on each pixel (the hull far off, the heart of the young cloud), all
//    but enough to cover it a few times over;
//  - and once the hull has broken up, each particle fades and goes when it has drifted
//    its own distance, so the cloud thins out into the water as it spreads.
layout(location = 0) in vec4 posAttrib;      // position (mesh space), u
layout(location = 1) in vec4 normalAttrib;   // normal (mesh space), v

// The particle records themselves (MeshParticle, three texels): the rest position, in the
// third, tells how far a particle has drifted since the hull broke up. Both buffers are
// read as buffer textures (units 14 and 15, BufferTextureUnitA and B): a texel fetch costs
// this vertex stage a fraction of a storage-buffer read.
layout(binding = 14) uniform samplerBuffer records;

// Each particle's material colour, a texel each.
layout(binding = 15) uniform samplerBuffer albedos;

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform vec3 lightPos;
uniform vec3 lightDirection;
uniform vec3 cameraPosition;
uniform vec3 lightColor;
uniform vec3 seaColor;
uniform float sceneLines;     // the lines of the 16:9 screen as wide as this one
uniform float pixelScale;     // pixels per world unit at distance 1 (half sceneLines over tan(fov / 2))
uniform float particleArea;   // hull area each particle stands for, mesh units squared

// Flat: a point is one particle, so nothing varies across it, and a sprite's flat inputs
// spare the rasteriser setting up a gradient for each component.
flat out vec3 particleColor;
flat out vec3 worldNormal;
flat out vec3 worldPos;
flat out float viewDistance;

// The thinning's tuning, distances in mesh units.
const float WHOLE = 8.0;          // drift below which the far side still hides behind the near one
const float SPREAD = 25.0;        // drift by which the cloud's density on the screen has halved
const float COVER = 2.5;          // points kept over each pixel (2.5 leaves about one pixel in 12 bare)
const float DIE_NEAR = 25.0;      // drift (mesh units) by which the first particles are gone
const float DIE_FAR = 160.0;      // ... and the last

uint mixBits(uint h)
{
    h ^= h >> 16u;
    h *= 2246822519u;
    h ^= h >> 13u;
    h *= 3266489917u;
    return h ^ (h >> 16u);
}

void dropParticle()
{
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    gl_PointSize = 1.0;
    particleColor = vec3(0.0);
    worldNormal = vec3(0.0);
    worldPos = vec3(0.0);
    viewDistance = 0.0;
}

void main()
{
    vec4 world = posToWorld * vec4(posAttrib.xyz, 1.0);
    vec3 n = normalize((normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz + vec3(1e-6));
    vec4 clip = toScreen * vec4(posAttrib.xyz, 1.0);
    // Off the screen (a few pixels' margin for the point's size): nothing more to work out.
    if (clip.w <= 0.0 || any(greaterThan(abs(clip.xy), vec2(clip.w * 1.02)))) {
        dropParticle();
        return;
    }
    float w = max(clip.w, 1.0);
    float lines = sceneLines > 0.0 ? sceneLines : 360.0;
    // The clamps were set on a 640 x 360 screen: they grow with wider ones, as the
    // projection grows the hull, so that the points cover the same share of it (and the
    // density below keeps as many).
    float up = max(lines / 360.0, 1.0);
    float size = clamp(1500.0 * (lines / 360.0) / w, up, 2.5 * up);

    vec3 rest = texelFetch(records, 3 * gl_VertexID + 2).yzw;
    float drift = length(posAttrib.xyz - rest);
    uint hv = uint(gl_VertexID) * 2654435761u;
    hv ^= hv >> 15u;
    uint hk = mixBits(uint(gl_VertexID) ^ 0x5bd1e995u);
    float keepDraw = float(hk & 65535u) / 65535.0;
    float lifeDraw = float(hk >> 16u) / 65535.0;

    vec3 toCamera = cameraPosition - world.xyz;
    if (drift < WHOLE && dot(n, toCamera) < -0.2 * length(toCamera)) {
        dropParticle();
        return;
    }
    // Particles a pixel receives: the hull's density seen from here, thinned by how far the
    // cloud has spread (measured on the break-up as the frames show it).
    float modelScale = length(posToWorld[0].xyz);
    float spacing = particleArea * modelScale * modelScale;            // world units squared
    float pixels = pixelScale / w;                                     // pixels per world unit
    float perPixel = SPREAD / (SPREAD + drift) / (spacing * pixels * pixels);
    float cover = perPixel * 0.785 * size * size;
    if (keepDraw * cover > COVER) {
        dropParticle();
        return;
    }
    // The ones kept grow a little where many were left out, to cover what those covered.
    size = min(size * sqrt(clamp(cover / COVER, 1.0, 2.0)), 3.5 * up);
    float life = mix(DIE_NEAR, DIE_FAR, lifeDraw);
    float fade = 1.0 - smoothstep(0.6 * life, life, drift);
    if (fade <= 0.0) {
        dropParticle();
        return;
    }

    worldPos = world.xyz;
    worldNormal = n;
    vec3 albedo = texelFetch(albedos, gl_VertexID).rgb;

    vec3 v = normalize(cameraPosition - world.xyz);
    vec3 l = -lightDirection;
    float ndl = max(dot(n, l) * 0.7 + 0.3, 0.0);
    vec3 h = normalize(l + v);
    // Powers by products: the driver's pow is a logarithm and an exponential per point.
    float s2 = max(dot(n, h), 0.0);
    s2 *= s2;
    float s8 = s2 * s2;
    s8 *= s8;
    float spec = s8 * s8 * s8;
    float r = 1.0 - max(dot(n, v), 0.0);
    float rim = r * r * sqrt(r);
    float twinkle = 0.8 + 0.4 * float(hv & 1023u) / 1023.0;
    vec3 c = albedo * (seaColor * 60.0 + lightColor * 8.0 * ndl) + lightColor * 4.0 * spec;
    c += vec3(0.2, 0.5, 0.8) * rim * 0.35;
    // Running lights: one particle in forty glows on its own, cold or warm.
    if (((hv >> 10u) % 40u) == 0u)
        c += ((hv & 2048u) != 0u ? vec3(1.0, 0.55, 0.25) : vec3(0.3, 0.8, 1.0)) * 0.45;
    // Drifting particles burn bright as they tear away, then cool as they slow.
    float heat = smoothstep(1.0, 15.0, drift) * (1.0 - smoothstep(40.0, 160.0, drift));
    c += mix(vec3(0.25, 0.7, 1.0), vec3(1.0, 0.5, 0.2), float((hv & 7u) == 0u)) * heat * 0.22;
    float dist = length(toCamera);
    vec3 water = seaColor * 6.0;
    c = mix(c * twinkle, water, 1.0 - exp(-dist / 7000.0));
    // A dying particle sinks into the water's colour and shrinks.
    particleColor = mix(water, c, fade);
    viewDistance = dist;

    gl_Position = clip;
    gl_PointSize = max(size * (0.5 + 0.5 * fade), up);
}
