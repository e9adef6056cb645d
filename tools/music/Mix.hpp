// The mixing desk: whole-song buses that every instrument adds into, and the channel
// strip (level, pan, effect sends, sidechain depth) each part goes through on the way.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace music {

struct Buses {
    explicit Buses(size_t frames)
        : length(frames), dryL(frames), dryR(frames), revL(frames), revR(frames),
          dlyL(frames), dlyR(frames), duck(frames, 1.f) {}
    size_t length;
    std::vector<float> dryL, dryR;   // straight to the master
    std::vector<float> revL, revR;   // reverb send
    std::vector<float> dlyL, dlyR;   // echo send
    std::vector<float> duck;         // sidechain gain from the kick, 1 = fully open
};

struct Strip {
    float gain = 1.f;
    float pan = 0.f;     // -1 left .. +1 right
    float reverb = 0.f;  // send levels, post-fader
    float delay = 0.f;
    float duck = 0.f;    // 0 = ignores the kick, 1 = fully pumped
};

// A channel strip bound to the buses. add() is called once per sample of each voice, so
// it only multiplies and adds; the pan law is worked out up front.
class Sink {
public:
    Sink(Buses& b, const Strip& s)
        : b_(b), duckDepth_(s.duck), rev_(s.reverb), dly_(s.delay)
    {
        float angle = (s.pan + 1.f) * 0.25f * 3.14159265f;
        // Constant power, normalised so a centred part keeps its nominal level.
        gl_ = s.gain * std::cos(angle) * 1.41421356f;
        gr_ = s.gain * std::sin(angle) * 1.41421356f;
    }
    void add(long n, float l, float r)
    {
        if (n < 0 || size_t(n) >= b_.length) return;
        float d = 1.f - duckDepth_ * (1.f - b_.duck[size_t(n)]);
        l *= gl_ * d;
        r *= gr_ * d;
        b_.dryL[n] += l;
        b_.dryR[n] += r;
        b_.revL[n] += l * rev_;
        b_.revR[n] += r * rev_;
        b_.dlyL[n] += l * dly_;
        b_.dlyR[n] += r * dly_;
    }
    void add(long n, float mono) { add(n, mono, mono); }
    long length() const { return long(b_.length); }

private:
    Buses& b_;
    float duckDepth_, rev_, dly_, gl_, gr_;
};

}   // namespace music
