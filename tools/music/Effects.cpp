#include "tools/music/Effects.hpp"

#include "tools/music/Dsp.hpp"

#include <algorithm>
#include <cmath>

namespace music {

namespace {
// Freeverb's tunings at 44.1 kHz: mutually prime lengths, so the echoes never stack up.
const int kCombFrames[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int kAllpassFrames[4] = {556, 441, 341, 225};
const int kStereoSpread = 23;
const int kPreDelay = int(0.022f * kRate);
const float kInputGain = 0.015f;
}   // namespace

Reverb::Reverb()
{
    for (int i = 0; i < 8; ++i) {
        combL_[i].buf.assign(kCombFrames[i], 0.f);
        combR_[i].buf.assign(kCombFrames[i] + kStereoSpread, 0.f);
    }
    for (int i = 0; i < 4; ++i) {
        apL_[i].buf.assign(kAllpassFrames[i], 0.f);
        apR_[i].buf.assign(kAllpassFrames[i] + kStereoSpread, 0.f);
    }
    preL_.assign(kPreDelay, 0.f);
    preR_.assign(kPreDelay, 0.f);
    // Lows in a long reverb only muddy the kick and bass: cut them before the tank.
    lowA_ = 1.f - std::exp(-kTwoPi * 320.f / kRate);
}

void Reverb::setRoom(float feedback, float damping)
{
    feedback_ = feedback;
    damp_ = damping;
}

void Reverb::process(float inL, float inR, float& outL, float& outR)
{
    float dl = preL_[prePos_], dr = preR_[prePos_];
    preL_[prePos_] = inL;
    preR_[prePos_] = inR;
    if (++prePos_ == preL_.size()) prePos_ = 0;
    lowL_ += lowA_ * (dl - lowL_);
    lowR_ += lowA_ * (dr - lowR_);
    float xl = (dl - lowL_) * kInputGain, xr = (dr - lowR_) * kInputGain;
    // Both sides hear a bit of both inputs: a panned part still fills the whole room.
    float il = xl + 0.3f * xr, ir = xr + 0.3f * xl;

    auto comb = [this](Comb& c, float x) {
        float y = c.buf[c.pos];
        c.store = y * (1.f - damp_) + c.store * damp_;
        c.buf[c.pos] = x + c.store * feedback_;
        if (++c.pos == c.buf.size()) c.pos = 0;
        return y;
    };
    auto allpass = [](Allpass& a, float x) {
        float b = a.buf[a.pos];
        a.buf[a.pos] = x + b * 0.5f;
        if (++a.pos == a.buf.size()) a.pos = 0;
        return b - x;
    };
    float l = 0.f, r = 0.f;
    for (int i = 0; i < 8; ++i) {
        l += comb(combL_[i], il);
        r += comb(combR_[i], ir);
    }
    for (int i = 0; i < 4; ++i) {
        l = allpass(apL_[i], l);
        r = allpass(apR_[i], r);
    }
    outL = l;
    outR = r;
}

PingPong::PingPong(int delayFrames, float feedback)
    : left_(size_t(delayFrames), 0.f), right_(size_t(delayFrames), 0.f), feedback_(feedback)
{
    lpA_ = 1.f - std::exp(-kTwoPi * 4800.f / kRate);
    hpA_ = 1.f - std::exp(-kTwoPi * 380.f / kRate);
}

void PingPong::process(float inL, float inR, float& outL, float& outR)
{
    float yl = left_[pos_], yr = right_[pos_];
    lpL_ += lpA_ * (yl - lpL_);
    lpR_ += lpA_ * (yr - lpR_);
    hpL_ += hpA_ * (lpL_ - hpL_);
    hpR_ += hpA_ * (lpR_ - hpR_);
    float toneL = lpL_ - hpL_, toneR = lpR_ - hpR_;
    left_[pos_] = 0.5f * (inL + inR) + feedback_ * toneR;
    right_[pos_] = feedback_ * toneL;
    if (++pos_ == left_.size()) pos_ = 0;
    outL = yl;
    outR = yr;
}

LimitStats limit(std::vector<float>& left, std::vector<float>& right, float ceiling, int attackFrames,
                 float releaseSeconds)
{
    const size_t n = left.size();
    std::vector<float> gain(n);
    for (size_t i = 0; i < n; ++i) {
        float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        gain[i] = peak > ceiling ? ceiling / peak : 1.f;
    }
    // Backwards: never let the gain rise faster than a straight ramp towards a peak, so it
    // is already down when the peak arrives.
    const float slope = 1.f / float(attackFrames);
    for (size_t i = n - 1; i-- > 0;) gain[i] = std::min(gain[i], gain[i + 1] + slope);
    // Forwards: recover smoothly instead of snapping back up after each peak.
    const float k = 1.f - std::exp(-1.f / (releaseSeconds * kRate));
    float g = 1.f;
    LimitStats st;
    double dbSum = 0.0;
    size_t reduced = 0, over1 = 0;
    for (size_t i = 0; i < n; ++i) {
        g = gain[i] < g ? gain[i] : g + (gain[i] - g) * k;
        left[i] *= g;
        right[i] *= g;
        if (g < 0.9999f) {
            float db = -20.f * std::log10(g);
            st.maxReductionDb = std::max(st.maxReductionDb, db);
            dbSum += db;
            ++reduced;
            over1 += db > 1.f;
        }
    }
    st.meanReductionDb = reduced ? float(dbSum / double(reduced)) : 0.f;
    st.reducedShare = n ? double(over1) / double(n) : 0.0;
    return st;
}

}   // namespace music
