// Small building blocks of the synthesizer: noise, oscillators, filters, shapes.
// Everything is single precision and free of hidden state, so a render is the same
// bit for bit on every run of the same binary.
#pragma once

#include <cmath>
#include <cstdint>

namespace music {

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

inline float midiHz(float note) { return 440.f * std::exp2((note - 69.f) / 12.f); }
inline float dbGain(float db) { return std::pow(10.f, db / 20.f); }
inline float clamp01(float x) { return x < 0.f ? 0.f : (x > 1.f ? 1.f : x); }
inline float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.f - 2.f * t);
}
// Interpolates on a log scale, the way cutoffs and pitches are heard.
inline float expLerp(float a, float b, float t) { return a * std::pow(b / a, clamp01(t)); }

// Rational tanh: exact at +-3 and smooth enough for saturation, far cheaper than tanh().
inline float softClip(float x)
{
    if (x > 3.f) return 1.f;
    if (x < -3.f) return -1.f;
    float x2 = x * x;
    return x * (27.f + x2) / (27.f + 9.f * x2);
}

// xorshift32: fast and the same on every platform, unlike std:: distributions.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
    uint32_t nextU()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float white() { return float(int32_t(nextU())) * (1.f / 2147483648.f); }   // [-1, 1)
    float uni() { return float(nextU() >> 8) * (1.f / 16777216.f); }           // [0, 1)
};

// Mixes two numbers into a well-spread seed, so every hit gets noise of its own
// that does not depend on the order in which the parts are rendered.
inline uint32_t seedOf(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u) * 0x85ebca6bu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h | 1u;
}

// Band-limited sawtooth (PolyBLEP): the supersaws and pads would alias badly without it.
struct Saw {
    float phase = 0.f, dt = 0.f;
    void setHz(float hz) { dt = hz / kRate; }
    float next()
    {
        float y = 2.f * phase - 1.f;
        if (phase < dt) {
            float t = phase / dt;
            y -= t + t - t * t - 1.f;
        } else if (phase > 1.f - dt) {
            float t = (phase - 1.f) / dt;
            y -= t * t + t + t + 1.f;
        }
        phase += dt;
        if (phase >= 1.f) phase -= 1.f;
        return y;
    }
};

// Sine from a phase accumulator; used for kick, sub and LFOs.
struct Sine {
    float phase = 0.f;
    float next(float hz)
    {
        float y = std::sin(kTwoPi * phase);
        phase += hz / kRate;
        if (phase >= 1.f) phase -= 1.f;
        return y;
    }
};

// Trapezoidal state-variable filter: stays stable while its cutoff is swept fast.
struct Svf {
    float ic1 = 0.f, ic2 = 0.f, a1 = 0.f, a2 = 0.f, a3 = 0.f, k = 1.f;
    float lp = 0.f, bp = 0.f, hp = 0.f;
    void set(float hz, float q)
    {
        if (hz > 0.45f * kRate) hz = 0.45f * kRate;
        if (hz < 10.f) hz = 10.f;
        float g = std::tan(kPi * hz / kRate);
        k = 1.f / q;
        a1 = 1.f / (1.f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void run(float x)
    {
        float v3 = x - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.f * v1 - ic1;
        ic2 = 2.f * v2 - ic2;
        lp = v2;
        bp = v1;
        hp = x - k * v1 - v2;
    }
};

// Four-pole low-pass ladder, solved without the unit delay in its feedback path so the
// resonance stays in tune; the soft clip at its input gives the bass its growl.
struct Ladder {
    float s[4] = {0.f, 0.f, 0.f, 0.f};
    float g = 0.f, G = 0.f, k = 0.f;
    void set(float hz, float resonance)
    {
        if (hz > 0.42f * kRate) hz = 0.42f * kRate;
        if (hz < 15.f) hz = 15.f;
        g = std::tan(kPi * hz / kRate);
        G = g / (1.f + g);
        k = 3.9f * resonance;
    }
    float run(float x)
    {
        float G2 = G * G, G3 = G2 * G, G4 = G3 * G;
        float sigma = (G3 * s[0] + G2 * s[1] + G * s[2] + s[3]) / (1.f + g);
        float y4 = (G4 * x + sigma) / (1.f + k * G4);
        float u = softClip(x - k * y4);
        for (float& st : s) {
            float v = (u - st) * G;
            float y = v + st;
            st = y + v;
            u = y;
        }
        // Give back the level the resonance takes out of the passband.
        return u * (1.f + 0.5f * k);
    }
};

// One-pole filter for gentle tone shaping and DC blocking.
struct OnePole {
    float z = 0.f, a = 1.f;
    void set(float hz) { a = 1.f - std::exp(-kTwoPi * hz / kRate); }
    float lowpass(float x) { return z += a * (x - z); }
    float highpass(float x) { return x - lowpass(x); }
};

}   // namespace music
