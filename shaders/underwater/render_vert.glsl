// Bokeh: each particle a soft disc that grows as it comes close, like out-of-focus motes
// in front of a lens. Only motes within NEAR_FIELD of the camera are drawn; the rest are
// sent outside the clip volume, where the rasteriser drops them before any set-up.
layout(location = 0) in vec4 posAttrib;   // position, size seed (200 at creation)

uniform mat4 toScreen;
uniform vec3 seaColor;
uniform float sceneScale;                 // the screen's width over 640 columns (at least 1)

out vec3 moteColor;

const float NEAR_FIELD = 5200.0;
const float PIXELS_PER_UNIT = 290.0;      // at distance 1 on a 640 x 360 screen with a 64 degree lens

void main()
{
    vec4 clip = toScreen * vec4(posAttrib.xyz, 1.0);
    if (clip.w < 40.0 || clip.w > NEAR_FIELD) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        gl_PointSize = 1.0;
        moteColor = vec3(0.0);
        return;
    }
    uint h = uint(gl_VertexID) * 2654435761u;
    h ^= h >> 13u;
    h *= 2246822519u;
    float r = float(h & 1023u) / 1023.0;
    float worldSize = posAttrib.w * (0.08 + 0.14 * r);
    gl_PointSize = clamp(worldSize * PIXELS_PER_UNIT / clip.w, 1.5, 40.0) * sceneScale;
    // Near motes are dim and wide, far ones small and sharp; all fade into the haze.
    float fade = exp(-clip.w / 2600.0) * smoothstep(40.0, 300.0, clip.w);
    vec3 warm = vec3(0.55, 0.42, 0.75);
    vec3 cold = vec3(0.25, 0.55, 0.8);
    moteColor = mix(cold, warm, r) * (0.05 + 0.25 * float((h >> 10u) & 7u) / 7.0) * fade + seaColor;
    gl_Position = clip;
}
