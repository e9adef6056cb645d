// Procedural texture: riveted hull plating. Staggered plates with bevelled seams, a row of
// rivets along each seam, streaks of wear and a little grain; grey values around 0.5 so
// the surface that samples it keeps its own colour. Drawn over a full-screen strip into a
// texture, it repeats seamlessly over the unit square.
//
// knob1.x adds plates per side (on top of 6), knob2.x raises the wear (0 to 1).
in vec2 texCoord;

layout(location = 0) out vec4 color;

float plateSeam(vec2 cell)
{
    vec2 e = min(cell, 1.0 - cell);
    return min(e.x, e.y);
}

void main()
{
    float plates = 6.0 + floor(clamp(knob1.x, 0.0, 26.0));
    vec2 uv = texCoord * plates;
    // Every other row shifted by half a plate, like laid hull plates.
    float row = floor(uv.y);
    uv.x += 0.5 * mod(row, 2.0);
    vec2 cellId = floor(uv);
    vec2 cell = fract(uv);

    float seam = plateSeam(cell);
    float bevel = smoothstep(0.0, 0.06, seam);

    // Rivets: small domes just inside the seam.
    vec2 rivetCell = fract(vec2(cell.x * 8.0, cell.y));
    float rivetY = min(abs(cell.y - 0.09), abs(cell.y - 0.91));
    float rivet = 1.0 - smoothstep(0.018, 0.03, length(vec2((rivetCell.x - 0.5) / 8.0, rivetY)));

    // Each plate its own shade; wear as vertical streaks of value noise.
    float shade = 0.42 + 0.16 * hash12(mod(cellId, plates) + 0.37);
    float streaks = valueNoise(vec2(uv.x * 9.0, uv.y * 1.2 + hash12(cellId) * 13.0));
    float wear = clamp(knob2.x, 0.0, 1.0);
    float grain = valueNoise(uv * 48.0);

    float v = shade * (0.55 + 0.45 * bevel);
    v += 0.22 * rivet * bevel;
    v -= (0.10 + 0.25 * wear) * smoothstep(0.55, 0.95, streaks);
    v += 0.06 * (grain - 0.5);
    color = vec4(vec3(clamp(v, 0.0, 1.0)), 1.0);
}
