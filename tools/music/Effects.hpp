// The send effects and the master limiter.
#pragma once

#include <cstddef>
#include <vector>

namespace music {

// Freeverb-style reverb: eight damped combs into four all-passes per side, the right side's
// lines a little longer so the two sides decorrelate. A short pre-delay keeps the dry
// attack clear of the wash.
class Reverb {
public:
    Reverb();
    // feedback 0.7..0.98 sets the length of the tail, damping 0..1 how fast its top end dies.
    void setRoom(float feedback, float damping);
    void process(float inL, float inR, float& outL, float& outR);

private:
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0.f;
    };
    struct Allpass {
        std::vector<float> buf;
        size_t pos = 0;
    };
    Comb combL_[8], combR_[8];
    Allpass apL_[4], apR_[4];
    std::vector<float> preL_, preR_;
    size_t prePos_ = 0;
    float feedback_ = 0.84f, damp_ = 0.25f;
    float lowL_ = 0.f, lowR_ = 0.f, lowA_;
};

// Ping-pong echo: the first repeat comes from the left, then they alternate. Band-limiting
// inside the loop makes each repeat darker and thinner than the last, as tape echoes do.
class PingPong {
public:
    PingPong(int delayFrames, float feedback);
    void process(float inL, float inR, float& outL, float& outR);

private:
    std::vector<float> left_, right_;
    size_t pos_ = 0;
    float feedback_;
    float lpL_ = 0.f, lpR_ = 0.f, hpL_ = 0.f, hpR_ = 0.f, lpA_, hpA_;
};

// Peak limiter over a whole rendered stereo buffer: the gain starts falling `attackFrames`
// before each peak (we have the future, so no latency is needed) and recovers with the
// given release time; no sample ends above `ceiling`.
struct LimitStats {
    float maxReductionDb = 0.f;
    float meanReductionDb = 0.f;   // over the samples where it reduced at all
    double reducedShare = 0.0;     // share of samples reduced by more than 1 dB
};
LimitStats limit(std::vector<float>& left, std::vector<float>& right, float ceiling, int attackFrames,
                 float releaseSeconds);

}   // namespace music
