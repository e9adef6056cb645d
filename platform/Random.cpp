/*
 * Expands a seed into four 32-bit state words with splitmix64 and steps them as xoshiro128**, so
 * both reset and resetTime go through seedState before getU32 draws.
 */
#include "platform/Random.hpp"
#include "platform/Timer.hpp"

namespace FW {

static U64 splitmix64(U64& x)
{
    U64 z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static void seedState(U32* s, U64 seed)
{
    U64 x = seed;
    for (int i = 0; i < 4; i += 2) {
        U64 v = splitmix64(x);
        s[i] = (U32)v;
        s[i + 1] = (U32)(v >> 32);
    }
    // An all-zero state would stay zero forever, so one word is forced to 1.
    if ((s[0] | s[1] | s[2] | s[3]) == 0)
        s[0] = 1;
}

void Random::reset(U32 seed) { seedState(m_s, seed); }

void Random::resetTime()
{
    static U64 s_calls = 0;
    ++s_calls;
    seedState(m_s, (U64)Timer::queryTicks() ^ (s_calls * 0xD1B54A32D192ED03ull));
}

static inline U32 rotl(U32 x, int k) { return (x << k) | (x >> (32 - k)); }

U32 Random::getU32()
{
    U32 result = rotl(m_s[1] * 5, 7) * 9;
    U32 t = m_s[1] << 9;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = rotl(m_s[3], 11);
    return result;
}

U32 Random::getU32(U32 lo, U32 hi)
{
    if (hi <= lo)
        return lo;
    // Scales a 32-bit draw by the width and keeps the high 32 bits: lo = 10, hi = 20 and a draw of
    // 2^31 give 10 + 5 = 15, and hi itself is never reached.
    return lo + (U32)(((U64)getU32() * (U64)(hi - lo)) >> 32);
}

} // namespace FW
