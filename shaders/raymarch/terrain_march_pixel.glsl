// The height-map scene's pass: marches the terrain from the free camera with an adaptive
// step, then lights it with a low sun, slope-dependent materials, a sheet of water and
// aerial haze.
uniform vec2 windowSize;
uniform vec3 center;
uniform vec3 horizontal;
uniform vec3 vertical;
uniform vec3 direction;

in vec2 texCoord;

layout(location = 0) out vec4 color;

const vec3 SUN = vec3(-0.48, 0.42, 0.77);
const vec3 SUN_COLOR = vec3(1.6, 1.35, 1.05);

vec3 sky(vec3 rd)
{
    float h = max(rd.y, 0.0);
    vec3 c = mix(vec3(0.62, 0.66, 0.72), vec3(0.22, 0.38, 0.66), pow(h, 0.5));
    c += SUN_COLOR * 0.35 * pow(max(dot(rd, normalize(SUN)), 0.0), 12.0);
    return c;
}

float marchTerrain(vec3 ro, vec3 rd, float tMax)
{
    float t = 0.5;
    float last = 0.0;
    for (int i = 0; i < 220; ++i) {
        vec3 p = ro + rd * t;
        float d = p.y - terrainHeight(p.xz);
        if (d < 0.002 * t) {
            // Refine between the last step above and this one.
            float a = last, b = t;
            for (int k = 0; k < 6; ++k) {
                float m = 0.5 * (a + b);
                vec3 q = ro + rd * m;
                if (q.y - terrainHeight(q.xz) < 0.0)
                    b = m;
                else
                    a = m;
            }
            return 0.5 * (a + b);
        }
        last = t;
        t += max(0.45 * d, 0.01 * t);
        if (t > tMax)
            break;
    }
    return -1.0;
}

vec3 terrainNormal(vec3 p, float t)
{
    float e = max(0.05, 0.002 * t);
    float hx = terrainHeight(p.xz + vec2(e, 0.0)) - terrainHeight(p.xz - vec2(e, 0.0));
    float hz = terrainHeight(p.xz + vec2(0.0, e)) - terrainHeight(p.xz - vec2(0.0, e));
    return normalize(vec3(-hx, 2.0 * e, -hz));
}

float terrainShadow(vec3 p)
{
    vec3 l = normalize(SUN);
    float lit = 1.0;
    float t = 1.0;
    for (int i = 0; i < 40; ++i) {
        vec3 q = p + l * t;
        float d = q.y - terrainHeight(q.xz);
        lit = min(lit, 8.0 * d / t);
        if (lit < 0.0)
            return 0.0;
        t += max(2.0, d * 0.8);
        if (t > 300.0)
            break;
    }
    return clamp(lit, 0.0, 1.0);
}

vec3 shade(vec3 p, vec3 n, vec3 rd, float t)
{
    float material = mapMaterial(p);
    float slope = 1.0 - n.y;
    vec3 rock = vec3(0.36, 0.31, 0.27) * (0.8 + 0.4 * valueNoise(p.xz * 0.3));
    vec3 grass = mix(vec3(0.18, 0.26, 0.09), vec3(0.30, 0.31, 0.14), valueNoise(p.xz * 0.05));
    vec3 snow = vec3(0.92, 0.94, 0.98);
    vec3 sand = vec3(0.48, 0.42, 0.32);
    vec3 base = rock;
    if (material > 2.5)
        base = sand;
    else if (material > 1.5)
        base = mix(snow, rock, smoothstep(0.25, 0.55, slope));
    else if (material > 0.5)
        base = mix(grass, rock, smoothstep(0.18, 0.4, slope));

    vec3 l = normalize(SUN);
    float diffuse = max(dot(n, l), 0.0);
    float shadow = diffuse > 0.0 ? terrainShadow(p + n * 0.2) : 0.0;
    float skyLight = 0.5 + 0.5 * n.y;
    vec3 c = base * (SUN_COLOR * diffuse * shadow + vec3(0.20, 0.26, 0.36) * skyLight);
    return c;
}

void main()
{
    vec3 ro = center;
    vec3 rd = cameraRay(gl_FragCoord.xy, windowSize, horizontal, vertical, direction);
    vec3 col = sky(rd);

    float tMax = 900.0;
    float t = marchTerrain(ro, rd, tMax);
    // Water: a flat sheet at the water line, in front of the terrain where it covers it.
    float tWater = rd.y < 0.0 ? (TERRAIN_WATER - ro.y) / rd.y : -1.0;
    bool water = tWater > 0.0 && (t < 0.0 || tWater < t);
    if (water) {
        vec3 p = ro + rd * tWater;
        vec3 n = normalize(vec3(0.04 * gradientNoise(p.xz * 0.4), 1.0, 0.04 * gradientNoise(p.zx * 0.4 + 7.0)));
        float fres = 0.04 + 0.96 * pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
        vec3 deep = vec3(0.03, 0.09, 0.12);
        vec3 below = t > 0.0 ? shade(ro + rd * t, terrainNormal(ro + rd * t, t), rd, t) : deep;
        float depth = t > 0.0 ? t - tWater : 50.0;
        col = mix(mix(below, deep, clamp(depth * 0.15, 0.0, 1.0)), sky(reflect(rd, n)), fres);
        col += SUN_COLOR * pow(max(dot(reflect(rd, n), normalize(SUN)), 0.0), 200.0);
        t = tWater;
    } else if (t > 0.0) {
        vec3 p = ro + rd * t;
        col = shade(p, terrainNormal(p, t), rd, t);
    }
    if (t > 0.0) {
        float haze = 1.0 - exp(-t * 0.0032);
        col = mix(col, sky(vec3(rd.x, 0.05, rd.z)), haze);
    }
    color = vec4(col, 1.0);
}
