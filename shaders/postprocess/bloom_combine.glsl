// Combines the blurred copies of the bright pass into one glow, like light scattered in a
// lens: a bright core and a long soft falloff. Each level is a wider copy of the one before
// (one more pass of the same Gaussian), and the glow is built from the two widest, each
// fanned out by a ring of taps: their centres give the core, the rings the falloff. Fitted
// to the spread of a glow made of every level, with half the taps; the narrower levels
// add little the widest do not already hold.
//
// blurLevels[i]: level i (texture unit i); numLevels: how many are bound (0 gives none);
// spread: how much wider the levels are than at one texel per blur tap (the screen's
// width over 640 columns), which widens the rings with them.
uniform sampler2D blurLevels[5];
uniform int numLevels;
uniform float spread;

in vec2 texCoord;

layout(location = 0) out vec4 bloomColor;

// The ring's first direction, a sixteenth of a turn off the x axis, and the eighth of a
// turn from one tap to the next (cos, sin).
const vec2 RING_START = vec2(0.92387953, 0.38268343);
const vec2 RING_TURN = vec2(0.70710678, 0.70710678);

// Share of the widest level used; the next narrower one holds the rest.
const float WIDEST_SHARE = 0.777;
// Ring radius of a level in units of its own width (sigma 1.9 sqrt(i + 1) texels): the
// widest reaches about as far as a ring of eight can before it shows as separate copies.
const float WIDEST_RING = 2.35;
const float NEXT_RING = 1.5;
const float LEVEL_SIGMA = 1.9;

// weight times the level, half from its centre, half from a ring of eight taps. The levels
// are the output's size, so the centre is the texel under the fragment, and the ring taps
// are whole texels too: a level is blurred over several texels, so a tap rounded to the
// nearest texel centre moves the ring by less than its own blur, at half the cost of a
// filtered tap. A software rasteriser runs both sides of every branch but leaves a loop
// once no pixel wants another turn, and a loop that tests at its end takes no turn beyond
// those it needs: a level of weight 0 costs the one turn of its centre, a level in use
// the centre and the eight of its ring.
vec3 bloomLevel(sampler2D level, int i, int used, ivec2 centre, ivec2 last)
{
    float weight = i == used - 1 ? (used == 1 ? 1.0 : WIDEST_SHARE) : (i == used - 2 ? 1.0 - WIDEST_SHARE : 0.0);
    float radius = (i == used - 1 ? WIDEST_RING : NEXT_RING) * LEVEL_SIGMA * sqrt(float(i + 1)) * max(spread, 1.0);
    int taps = weight > 0.0 ? 9 : 1;
    // A level out of use reads one texel for every pixel, which costs no memory traffic.
    ivec2 from = weight > 0.0 ? centre : ivec2(0);
    vec3 c = vec3(0.0);
    // Turn 0 reads the centre at weight 0.5; every later turn a ring tap at 0.0625, its
    // direction rotated by an eighth of a turn (no table indexed per pixel, which a
    // software rasteriser gathers lane by lane).
    vec2 d = vec2(0.0);
    vec2 next = RING_START;
    float w = 0.5;
    int k = 0;
    do {
        ivec2 texel = clamp(from + ivec2(round(d * radius)), ivec2(0), last);
        c += w * texelFetch(level, texel, 0).rgb;
        d = next;
        next = vec2(next.x * RING_TURN.x - next.y * RING_TURN.y, next.x * RING_TURN.y + next.y * RING_TURN.x);
        w = 0.0625;
        ++k;
    } while (k < taps);
    // A level out of use may have anything on its unit, even values that are not numbers.
    return weight > 0.0 ? weight * c : vec3(0.0);
}

#ifdef BLOOM_LEVELS
// A program for one number of levels (a file before this one defines BLOOM_LEVELS, 2 to 5):
// the two widest levels at constant indices, each ring in a loop of constant length, which
// this compiler unrolls with the directions folded in, and no turn for the levels not shown.
vec3 bloomRing(sampler2D level, float weight, float radius, ivec2 centre, ivec2 last)
{
    vec3 c = 0.5 * texelFetch(level, centre, 0).rgb;
    vec2 d = RING_START;
    for (int k = 0; k < 8; ++k) {
        ivec2 texel = clamp(centre + ivec2(round(d * radius)), ivec2(0), last);
        c += 0.0625 * texelFetch(level, texel, 0).rgb;
        d = vec2(d.x * RING_TURN.x - d.y * RING_TURN.y, d.x * RING_TURN.y + d.y * RING_TURN.x);
    }
    return weight * c;
}

void main()
{
    ivec2 size = textureSize(blurLevels[0], 0);
    ivec2 last = size - 1;
    ivec2 centre = clamp(ivec2(texCoord * vec2(size)), ivec2(0), last);
    float s = max(spread, 1.0);
    const int widest = BLOOM_LEVELS - 1;
    vec3 c = bloomRing(blurLevels[widest], WIDEST_SHARE, WIDEST_RING * LEVEL_SIGMA * sqrt(float(widest + 1)) * s,
                       centre, last) +
             bloomRing(blurLevels[widest - 1], 1.0 - WIDEST_SHARE, NEXT_RING * LEVEL_SIGMA * sqrt(float(widest)) * s,
                       centre, last);
    bloomColor = vec4(c, 1.0);
}
#else
void main()
{
    // Constant indices only: a sampler array indexed by anything else is not reliable.
    int used = clamp(numLevels, 0, 5);
    ivec2 size = textureSize(blurLevels[0], 0);
    ivec2 last = size - 1;
    ivec2 centre = clamp(ivec2(texCoord * vec2(size)), ivec2(0), last);
    vec3 c = bloomLevel(blurLevels[0], 0, used, centre, last) + bloomLevel(blurLevels[1], 1, used, centre, last) +
             bloomLevel(blurLevels[2], 2, used, centre, last) + bloomLevel(blurLevels[3], 3, used, centre, last) +
             bloomLevel(blurLevels[4], 4, used, centre, last);
    bloomColor = vec4(c, 1.0);
}
#endif
