// Compute bloom in one dispatch (after decl.glsl and knobs.glsl). Each work group covers a
// 16 x 16 tile: it loads the tile's bright parts with an apron of MAX_RADIUS texels into
// shared memory, blurs them across, then down, and writes
//   unit 2 (writeImage)  the bright pass of the source,
//   unit 1 (image)       the blurred glow, blended with what it held by knob4.x (0 keeps
//                        no history, values towards 1 smooth the glow over frames),
//   unit 3 (outImage)    the source plus the glow at strength 1 + knob1.x.
// Unit 0 (readImage) is the source colour. knob2.x is the threshold (largest channel);
// intKnob.x the blur radius in texels (0 to 10) and intKnob.y the Gaussian's sigma in half
// texels (at least one); intKnob.z and .w are not used.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(rgba32f, binding = 0) readonly uniform image2D readImage;
layout(rgba32f, binding = 1) uniform image2D image;
layout(rgba32f, binding = 2) writeonly uniform image2D writeImage;
layout(rgba32f, binding = 3) writeonly uniform image2D outImage;

uniform ivec4 intKnob;
uniform ivec2 screenSize;

const int TILE = 16;
const int MAX_RADIUS = 10;
const int SPAN = TILE + 2 * MAX_RADIUS;

shared vec3 brightTile[SPAN * SPAN];   // bright pass, tile plus apron
shared vec3 rowBlur[SPAN * TILE];      // blurred across, every apron row, tile columns

vec3 brightPart(vec3 c, float threshold)
{
    if (any(isnan(c)) || any(isinf(c)))
        return vec3(0.0);
    c = max(c, vec3(0.0));
    float b = max(c.r, max(c.g, c.b));
    float keep = (b > threshold) ? (b - threshold) / max(b, 1.0e-4) : 0.0;
    return c * keep;
}

void main()
{
    ivec2 size = max(screenSize, ivec2(1));
    ivec2 tileOrigin = ivec2(gl_WorkGroupID.xy) * TILE;
    int local = int(gl_LocalInvocationIndex);
    float threshold = max(knob2.x, 0.0);
    int radius = clamp(intKnob.x, 0, MAX_RADIUS);
    float sigma = max(float(intKnob.y), 1.0) * 0.5;

    // The source clamps at the edges, so the glow does not fade towards the border.
    for (int i = local; i < SPAN * SPAN; i += TILE * TILE) {
        ivec2 p = tileOrigin + ivec2(i % SPAN, i / SPAN) - ivec2(MAX_RADIUS);
        p = clamp(p, ivec2(0), size - 1);
        brightTile[i] = brightPart(imageLoad(readImage, p).rgb, threshold);
    }
    barrier();

    float weights[MAX_RADIUS + 1];
    float total = 0.0;
    for (int k = 0; k <= MAX_RADIUS; ++k) {
        weights[k] = (k <= radius) ? exp(-float(k * k) / (2.0 * sigma * sigma)) : 0.0;
        total += (k == 0) ? weights[k] : 2.0 * weights[k];
    }
    for (int k = 0; k <= MAX_RADIUS; ++k)
        weights[k] /= total;

    for (int i = local; i < SPAN * TILE; i += TILE * TILE) {
        int row = i / TILE;
        int col = i % TILE + MAX_RADIUS;
        vec3 s = weights[0] * brightTile[row * SPAN + col];
        for (int k = 1; k <= radius; ++k)
            s += weights[k] * (brightTile[row * SPAN + col - k] + brightTile[row * SPAN + col + k]);
        rowBlur[i] = s;
    }
    barrier();

    ivec2 lp = ivec2(gl_LocalInvocationID.xy);
    ivec2 p = tileOrigin + lp;
    if (p.x >= screenSize.x || p.y >= screenSize.y)
        return;

    int row = lp.y + MAX_RADIUS;
    vec3 glow = weights[0] * rowBlur[row * TILE + lp.x];
    for (int k = 1; k <= radius; ++k)
        glow += weights[k] * (rowBlur[(row - k) * TILE + lp.x] + rowBlur[(row + k) * TILE + lp.x]);

    vec3 source = imageLoad(readImage, p).rgb;
    vec3 previous = imageLoad(image, p).rgb;
    float history = clamp(knob4.x, 0.0, 0.98);
    if (any(isnan(previous)) || any(isinf(previous)))
        previous = glow;
    glow = mix(glow, previous, history);

    imageStore(writeImage, p, vec4(brightTile[(lp.y + MAX_RADIUS) * SPAN + lp.x + MAX_RADIUS], 1.0));
    imageStore(image, p, vec4(glow, 1.0));
    imageStore(outImage, p, vec4(max(source, vec3(0.0)) + glow * (1.0 + max(knob1.x, 0.0)), 1.0));
}
