/*
 * Builds n x n stratified 2D sample sets. Sample i = j * n + k puts one point in x stratum j and y
 * stratum k. For x it uses the bit-reversed index (the base-2 radical inverse) XOR one scramble,
 * and for y the second Sobol dimension XOR another scramble. Both coordinates are shrunk into a
 * cell of width 1/n and shifted to that stratum. The no-scramble overload seeds both scrambles
 * from a time-reset Random. makeLdSampleTable concatenates four such sets, mapped by scale and
 * offset, and uploadLdSamples sends the table as the uniform array ldSamples.
 */
#include "toolkit/compute/LdSamples.hpp"
#include "platform/Random.hpp"
#include "runtime/Uniforms.hpp"

namespace FW {

// Swaps ever larger bit groups, from single bits up to 16-bit halves. For example, 1 becomes
// 0x80000000, which is 0.5 once scaled by 2^-32.
static U32 reverseBits(U32 v)
{
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

// Second Sobol dimension: direction words d, d ^ (d >> 1), ... starting at the top bit.
static U32 sobol2(U32 i, U32 scramble)
{
    U32 y = scramble;
    // Each set bit of i XORs in the current direction word. The next word is d ^ (d >> 1), giving
    // 0x80000000, then 0xC0000000, then 0xA0000000.
    for (U32 d = 0x80000000u; i; i >>= 1, d ^= d >> 1)
        if (i & 1)
            y ^= d;
    return y;
}

SampleSet generateLdSamples(U32 n, U32 scrambleX, U32 scrambleY)
{
    SampleSet set;
    set.count = n * n;
    set.samples.resize(set.count);
    // For n = 0, count is 0 and the sample list is empty.
    if (n == 0)
        return set;
    const F32 s = 1.0f / (F32)n;
    const F32 inv32 = 1.0f / 4294967296.0f;
    F32 xs = 0.0f;
    for (U32 j = 0; j < n; ++j) {
        F32 ys = 0.0f;
        for (U32 k = 0; k < n; ++k) {
            U32 i = j * n + k;
            U32 X = reverseBits(i) ^ scrambleX;
            U32 Y = sobol2(i, scrambleY);
            // Example with n = 2, j = 1, k = 0: i = 2, and x lands in [0.5, 1) while y lands in
            // [0, 0.5).
            set.samples[i] = Vec2f((F32)X * inv32 * s + xs, (F32)Y * inv32 * s + ys);
            ys += s;
        }
        xs += s;
    }
    return set;
}

SampleSet generateLdSamples(U32 n)
{
    Random rnd;
    rnd.resetTime();
    U32 s1 = rnd.getU32();
    U32 s2 = rnd.getU32();
    return generateLdSamples(n, s1, s2);
}

std::vector<Vec2f> makeLdSampleTable(U32 n, F32 scale, F32 offset)
{
    std::vector<Vec2f> table;
    // Four sets of n * n samples each.
    table.reserve((size_t)4 * n * n);
    for (int set = 0; set < 4; ++set) {
        SampleSet s = generateLdSamples(n);
        for (const Vec2f& p : s.samples)
            table.push_back(Vec2f(p.x * scale + offset, p.y * scale + offset));
    }
    return table;
}

void uploadLdSamples(const GLContext::Program* program, U32 n, F32 scale, F32 offset)
{
    std::vector<Vec2f> table = makeLdSampleTable(n, scale, offset);
    // An empty table (n = 0) sends nothing.
    if (!table.empty())
        sendUniform2fv(program, "ldSamples", (S32)table.size(), table.data());
}

} // namespace FW
