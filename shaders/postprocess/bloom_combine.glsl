// Combines the blurred copies of the bright pass into one glow, like light scattered in a
// lens: a bright core and a long soft falloff. Each level is a wider copy of the one before
// (one more pass of the same Gaussian), and the glow is built from the two widest, each
// fanned out by a ring of taps: their centres give the core, the rings the falloff. Fitted
// to the spread of a glow made of every level, with half the taps; the narrower levels
// add little the widest do not already hold.
//
// blurLevels[i]: level i (texture unit i); numLevels: how many are bound (0 gives none).
uniform sampler2D blurLevels[5];
uniform int numLevels;

in vec2 texCoord;

layout(location = 0) out vec4 bloomColor;

vec3 bloomLevelTap(sampler2D level, vec2 uv, vec2 texel)
{
    uv = clamp(uv, 0.5 * texel, vec2(1.0) - 0.5 * texel);
    return textureLod(level, uv, 0.0).rgb;
}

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

// weight times the level, half from its centre, half from a ring of eight taps. A software
// rasteriser runs both sides of every branch but leaves a loop once no pixel wants another
// turn, so a level of weight 0 costs one masked turn instead of nine taps.
vec3 bloomLevel(sampler2D level, int i, int used)
{
    float weight = i == used - 1 ? (used == 1 ? 1.0 : WIDEST_SHARE) : (i == used - 2 ? 1.0 - WIDEST_SHARE : 0.0);
    float radius = (i == used - 1 ? WIDEST_RING : NEXT_RING) * LEVEL_SIGMA * sqrt(float(i + 1));
    vec2 texel = 1.0 / vec2(textureSize(level, 0));
    vec2 reach = radius * texel;
    int ringTaps = weight > 0.0 ? 8 : 0;
    vec3 c = 0.5 * bloomLevelTap(level, texCoord, texel);
    vec3 ring = vec3(0.0);
    // Each turn rotates the direction by an eighth of a turn: no table indexed per pixel,
    // which a software rasteriser gathers lane by lane.
    vec2 d = RING_START;
    for (int k = 0; k < ringTaps; ++k) {
        ring += bloomLevelTap(level, texCoord + d * reach, texel);
        d = vec2(d.x * RING_TURN.x - d.y * RING_TURN.y, d.x * RING_TURN.y + d.y * RING_TURN.x);
    }
    return weight * (c + 0.0625 * ring);
}

void main()
{
    // Constant indices only: a sampler array indexed by anything else is not reliable.
    int used = clamp(numLevels, 0, 5);
    vec3 c = bloomLevel(blurLevels[0], 0, used) + bloomLevel(blurLevels[1], 1, used) +
             bloomLevel(blurLevels[2], 2, used) + bloomLevel(blurLevels[3], 3, used) +
             bloomLevel(blurLevels[4], 4, used);
    bloomColor = vec4(c, 1.0);
}
