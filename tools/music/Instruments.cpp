/*
 * Renders each drum hit, effect sweep and pitched note sample by sample into a Sink, which then
 * applies the part's level, pan, sends and ducking. Each instrument builds its own oscillators,
 * filters and exponential decays as locals, loops once per output frame from its start frame, and
 * adds each frame to the sink. Only pluck keeps mutable state between calls, in its static pair of
 * strings. Noise comes from Rng objects seeded per call, with the right channel's generator seeded
 * by XOR with a constant, so the two sides differ but a given seed always repeats. Filters that
 * sweep are retuned every 8, 16, 32 or 64 frames rather than on every frame.
 */
#include "tools/music/Instruments.hpp"

#include "tools/music/Dsp.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace music {

namespace {

// Truncates toward zero, so lengths are whole frames at or just under the requested time.
int frames(float seconds) { return int(seconds * kRate); }

// Exponential decay stepped by multiplication: one exp() per note instead of per sample.
struct Decay {
    float value, factor;
    // The factor makes `seconds` the time constant: after seconds*kRate steps the value has fallen
    // to start/e, so amp(1, 0.34) in kick is near 0.37 after 0.34 s.
    Decay(float start, float seconds) : value(start), factor(std::exp(-1.f / (seconds * kRate))) {}
    float next()
    {
        // Returns the value before stepping, so the first call gives `start` exactly.
        float v = value;
        value *= factor;
        return v;
    }
};

// Six square waves at inharmonic ratios: the metallic ring of a hat or cymbal. Naive
// squares are fine here, their aliasing lands in a band of noise anyway.
struct Metal {
    // Staggered start phases keep the six squares from all flipping sign on the same early frame.
    float phase[6] = {0.f, 0.13f, 0.29f, 0.41f, 0.57f, 0.73f};
    float inc[6];
    explicit Metal(float scale)
    {
        static const float kHz[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.f, 800.f};
        // Increments are cycles per frame; `scale` multiplies every partial and keeps their
        // ratios, so the hat's 1.9 moves the 205.3 Hz partial to about 390 Hz.
        for (int i = 0; i < 6; ++i) inc[i] = kHz[i] * scale / kRate;
    }
    float next()
    {
        float s = 0.f;
        for (int i = 0; i < 6; ++i) {
            phase[i] += inc[i];
            // A single subtraction wraps the phase only while each increment stays below one cycle
            // per frame.
            if (phase[i] >= 1.f) phase[i] -= 1.f;
            s += phase[i] < 0.5f ? 1.f : -1.f;
        }
        // Each square contributes +1 or -1, so dividing the sum by six keeps the output within
        // -1..1.
        return s * (1.f / 6.f);
    }
};

}   // namespace

void kick(Sink& out, long at, float vel)
{
    // Shorter than a beat at 138 BPM, so consecutive kicks never smear into each other.
    const int len = frames(0.40f);
    // The amplitude decay alone leaves about exp(-0.4/0.34) ≈ 0.31 at 0.40 s, so the last 0.10 s
    // is faded by a smoothstep to bring the kick down near zero.
    const int fadeFrom = frames(0.30f);
    Sine body;
    Rng rng(0x6b69636bu);    // the same click on every kick, like a sample would have
    OnePole clickHp;
    clickHp.set(3000.f);
    // At the first frame the pitch is 54 + 130 + 420 = 604 Hz. The fast term is gone within a few
    // milliseconds and the slow one within about 30 ms, leaving 54 Hz.
    Decay pitchSlow(130.f, 0.032f), pitchFast(420.f, 0.0045f), amp(1.f, 0.34f), click(0.45f, 0.0016f);
    for (int i = 0; i < len; ++i) {
        float hz = 54.f + pitchSlow.next() + pitchFast.next();   // settles near A1, the key
        float a = amp.next();
        if (i > fadeFrom) a *= 1.f - smoothstep(float(fadeFrom), float(len), float(i));
        // Driving the sine into the clipper squares off the body: loudness without length.
        float x = softClip(1.6f * body.next(hz) * a) * 0.92f;
        // The click is white noise highpassed at 3 kHz, starting at 0.45 and dying with a 1.6 ms
        // time constant.
        x += clickHp.highpass(rng.white()) * click.next();
        out.add(at + i, x * vel);
    }
}

void clap(Sink& out, long at, float vel, uint32_t seed)
{
    const int len = frames(0.38f);
    Rng nl(seed), nr(seed ^ 0x5bd1e995u);
    Svf fl, fr;
    // The two sides' band-passes are set slightly apart, which widens the clap beyond what the
    // separate noise alone gives.
    fl.set(1250.f, 1.3f);
    fr.set(1320.f, 1.3f);
    const float spacing = 0.0095f, slap = 0.0032f, tailStart = 3.f * spacing;
    for (int i = 0; i < len; ++i) {
        float t = float(i) / kRate;
        // Three slaps close together, then the room: several hands not quite in time.
        float env = 0.f;
        // The envelope takes the maximum, not the sum, of the three slaps starting 9.5 ms apart,
        // so overlapping slaps never exceed 1.
        for (int k = 0; k < 3; ++k) {
            float tk = t - k * spacing;
            if (tk >= 0.f) env = std::max(env, std::exp(-tk / slap));
        }
        // From 28.5 ms the room tail starts at 0.75 and decays with a 75 ms time constant.
        if (t >= tailStart) env = std::max(env, 0.75f * std::exp(-(t - tailStart) / 0.075f));
        fl.run(nl.white());
        fr.run(nr.white());
        // Noise peaks far above its loudness; clipping them keeps the clap solid and lets
        // it sit louder in the mix without spikes for the limiter.
        out.add(at + i, 0.5f * softClip(2.f * fl.bp * env) * vel, 0.5f * softClip(2.f * fr.bp * env) * vel);
    }
}

void snare(Sink& out, long at, float vel, float toneHz, float decay, float noise, uint32_t seed)
{
    // Six time constants of the noise decay leave it about e^-6 ≈ 0.25% of its start; the extra 10
    // ms covers very short decays.
    const int len = frames(decay * 6.f + 0.01f);
    Rng nl(seed), nr(seed ^ 0x1b873593u);
    Svf hl, hr;
    hl.set(1700.f, 0.8f);
    hr.set(1800.f, 0.8f);
    Sine body;
    Decay bodyAmp(1.f, decay * 0.6f), noiseAmp(1.f, decay), drop(0.6f, 0.012f);
    for (int i = 0; i < len; ++i) {
        // Noise trades against body. With noise 0.75 the body is scaled by 0.55, while the toms'
        // noise 0.2 keeps it at 0.88. `drop` starts the pitch 60% high and pulls it down to toneHz
        // with a 12 ms time constant.
        float b = body.next(toneHz * (1.f + drop.next())) * bodyAmp.next() * (1.f - 0.6f * noise);
        float n = noiseAmp.next() * noise;
        hl.run(nl.white());
        hr.run(nr.white());
        // A 40-frame linear ramp softens the onset of body and noise together.
        float attack = std::min(1.f, float(i) / 40.f);
        // Rolls stack dozens of these: clipped noise keeps their peaks near their loudness.
        float l = 0.6f * softClip(1.6f * (b + hl.hp * n)), r = 0.6f * softClip(1.6f * (b + hr.hp * n));
        out.add(at + i, l * vel * attack, r * vel * attack);
    }
}

void hat(Sink& out, long at, float vel, float decay, uint32_t seed)
{
    // Seven time constants of `decay` leave roughly 0.1% of the start level.
    const int len = frames(decay * 7.f);
    Rng rng(seed);
    Metal metal(1.9f);
    Svf band, high;
    band.set(9800.f, 1.1f);
    high.set(7200.f, 0.7f);
    Decay amp(1.f, decay);
    for (int i = 0; i < len; ++i) {
        // Metal partials plus noise go through a 9.8 kHz band-pass, and the band-pass output then
        // goes through a highpass, so only the top of the spectrum is heard.
        float x = 0.55f * metal.next() + 0.8f * rng.white();
        band.run(x);
        high.run(band.bp);
        float attack = std::min(1.f, float(i) / 22.f);
        out.add(at + i, high.hp * amp.next() * attack * vel);
    }
}

void crash(Sink& out, long at, float vel, uint32_t seed)
{
    const int len = frames(3.6f);
    Rng nl(seed), nr(seed ^ 0x27d4eb2fu);
    Metal metal(3.1f);
    Svf hl, hr;
    hl.set(3200.f, 0.7f);
    hr.set(3400.f, 0.7f);
    OnePole ll, lr;
    Decay body(0.75f, 1.05f), splash(0.3f, 0.09f);
    for (int i = 0; i < len; ++i) {
        // The lowpass is retuned every 64 frames. Its cutoff glides exponentially from 15 kHz at
        // the start to 4.5 kHz at the end, with the right side 5% higher.
        if ((i & 63) == 0) {
            // The top end fades first, as on a real cymbal.
            float c = expLerp(15000.f, 4500.f, float(i) / len);
            ll.set(c);
            lr.set(c * 1.05f);
        }
        float m = metal.next() * 0.5f;
        hl.run(nl.white() + m);
        hr.run(nr.white() + m);
        // A long body (0.75, 1.05 s) and a short splash (0.3, 90 ms) are summed and ramped in over
        // 200 frames.
        float env = (body.next() + splash.next()) * std::min(1.f, float(i) / 200.f);
        // At 3.6 s the body is still about 0.75·exp(-3.6/1.05) ≈ 0.024, so the last 2000 frames
        // fade linearly to reach zero by the end.
        if (i > len - 2000) env *= float(len - i) / 2000.f;
        float l = 0.7f * softClip(1.4f * ll.lowpass(hl.hp) * env), r = 0.7f * softClip(1.4f * lr.lowpass(hr.hp) * env);
        out.add(at + i, l * vel, r * vel);
    }
}

void reverseCymbal(Sink& out, long end, long length, float vel, uint32_t seed)
{
    Rng nl(seed), nr(seed ^ 0x165667b1u);
    Metal metal(3.1f);
    Svf hl, hr;
    hl.set(3000.f, 0.7f);
    hr.set(3150.f, 0.7f);
    // Starting `length` frames early makes the swell finish exactly at `end`.
    const long start = end - length;
    const int cut = 90;   // a short fade keeps the stop at the downbeat click-free
    for (long i = 0; i < length; ++i) {
        float x = float(i) / float(length);
        float m = metal.next() * 0.5f;
        hl.run(nl.white() + m);
        hr.run(nr.white() + m);
        // The fourth power keeps the swell quiet for most of its length: at the halfway point it
        // is only 0.0625.
        float env = x * x * x * x;
        if (i > length - cut) env *= float(length - i) / cut;
        out.add(start + i, hl.hp * env * vel, hr.hp * env * vel);
    }
}

void riser(Sink& out, long start, long end, float vel, uint32_t seed)
{
    // With end at or before start, n is not positive and nothing is rendered.
    const long n = end - start;
    Rng nl(seed), nr(seed ^ 0x85ebca77u);
    Svf bl, br;
    Saw s1, s2;
    s2.phase = 0.5f;
    OnePole sawTone;
    sawTone.set(3500.f);
    const int cut = 120;
    for (long i = 0; i < n; ++i) {
        float x = float(i) / float(n);
        if ((i & 31) == 0) {
            // The band-pass climbs from 260 Hz to 9.5 kHz. The x^1.4 shape holds it lower for
            // longer, so most of the rise comes at the end.
            float c = expLerp(260.f, 9500.f, std::pow(x, 1.4f));
            bl.set(c, 2.2f);
            br.set(c * 1.04f, 2.2f);
            // Two octaves up from A3, accelerating towards the top like the noise.
            float hz = midiHz(57.f + 24.f * x * x);
            s1.setHz(hz * 0.994f);
            s2.setHz(hz * 1.006f);
        }
        bl.run(nl.white());
        br.run(nr.white());
        // The saw pair is weighted by x cubed, so it only emerges near the top: halfway it is
        // 0.35·0.125 ≈ 0.044.
        float saw = sawTone.lowpass(0.5f * (s1.next() + s2.next())) * 0.35f * x * x * x;
        // The 0.08 floor keeps the noise audible from the first frame, and the envelope rises to 1
        // at the end.
        float env = 0.08f + 0.92f * x * x;
        if (i > n - cut) env *= float(n - i) / cut;
        out.add(start + i, (bl.bp * 0.8f + saw) * env * vel, (br.bp * 0.8f + saw) * env * vel);
    }
}

void downlifter(Sink& out, long at, long length, float vel, uint32_t seed)
{
    Rng nl(seed), nr(seed ^ 0x3c6ef372u);
    Svf bl, br;
    for (long i = 0; i < length; ++i) {
        float x = float(i) / float(length);
        if ((i & 31) == 0) {
            // The band-pass falls exponentially from 8 kHz to 180 Hz over the length, with the
            // right side 4% lower.
            float c = expLerp(8000.f, 180.f, x);
            bl.set(c, 1.8f);
            br.set(c * 0.96f, 1.8f);
        }
        bl.run(nl.white());
        br.run(nr.white());
        // The squared fall approaches zero at the end, and the 400-frame ramp avoids a click at
        // the start.
        float env = (1.f - x) * (1.f - x) * std::min(1.f, float(i) / 400.f);
        out.add(at + i, bl.bp * env * vel, br.bp * env * vel);
    }
}

void impact(Sink& out, long at, float vel, uint32_t seed)
{
    const int len = frames(2.2f);
    Sine boom;
    Rng rng(seed);
    OnePole lp;
    lp.set(900.f);
    Decay pitch(45.f, 0.12f), amp(1.f, 0.55f), burst(0.6f, 0.05f);
    for (int i = 0; i < len; ++i) {
        // The boom starts at 36 + 45 = 81 Hz and settles to 36 Hz with a 0.12 s time constant.
        // Lowpassed noise adds a 50 ms burst on top.
        float x = boom.next(36.f + pitch.next()) * amp.next() + lp.lowpass(rng.white()) * burst.next();
        if (i > len - 3000) x *= float(len - i) / 3000.f;
        out.add(at + i, x * vel * std::min(1.f, float(i) / 80.f));
    }
}

void bass(Sink& out, long at, long length, int note, float vel, const BassTone& tone)
{
    const float hz = midiHz(float(note));
    Saw a, b;
    // The saws sit 0.34% either side of the note. The second one's phase offset keeps them from
    // starting in step.
    a.setHz(hz * 0.9966f);
    b.setHz(hz * 1.0034f);
    b.phase = 0.37f;
    Sine subOsc;
    Ladder filter;
    const int release = frames(0.014f);
    const long total = length + release;
    // The envelope starts at envAmount, so the cutoff opens at cutoff·(1 + envAmount). With the
    // defaults that is 400·3 = 1200 Hz, falling back toward 400 Hz with the envDecay time
    // constant.
    Decay env(tone.envAmount, tone.envDecay);
    for (long i = 0; i < total; ++i) {
        float e = env.next();
        if ((i & 7) == 0) filter.set(tone.cutoff * (1.f + e), tone.resonance);
        float amp = std::min(1.f, float(i) / 60.f);
        // A 14 ms linear release after the key is held; on the last frame the factor is 1/release,
        // just above zero.
        if (i >= length) amp *= 1.f - float(i - length) / release;
        float x = filter.run(0.45f * (a.next() + b.next()));
        // The sub sine is an octave below the note and bypasses the ladder filter.
        x += tone.sub * subOsc.next(hz * 0.5f);
        out.add(at + i, x * amp * vel);
    }
}

void supersaw(Sink& out, long at, long length, float note, float vel, const LeadTone& tone,
              uint32_t seed)
{
    // Uneven offsets so the beating between the saws never lines up into a pattern.
    static const float kSpread[7] = {-1.f, -0.62f, -0.27f, 0.f, 0.29f, 0.64f, 1.f};
    // Neighbouring detunes go to opposite sides, so each side hears the whole chorus.
    static const float kPan[7] = {-0.95f, 0.75f, -0.45f, 0.f, 0.45f, -0.75f, 0.95f};
    // Voices are clamped to 1..7. `first` picks a central run of the tables, so 5 voices use
    // entries 1..5 and their spread narrows to about ±0.63 of `detune`.
    const int voices = std::max(1, std::min(7, tone.voices));
    const int first = (7 - voices) / 2;
    const float hz = midiHz(note);
    Rng rng(seed);
    std::array<Saw, 7> saw;
    std::array<float, 7> gl{}, gr{};
    float power = 0.f;
    for (int v = 0; v < voices; ++v) {
        int k = first + v;
        // `kSpread` scales `detune` in cents. With detune 24 the outer saws sit at a ratio of
        // 2^(±24/1200) ≈ 1 ± 0.014.
        saw[v].setHz(hz * std::exp2(kSpread[k] * tone.detune / 1200.f));
        saw[v].phase = rng.uni();   // free-running phases: no phasey attack
        float w = k == 3 ? 1.f : 0.8f;
        // Pan -1..1 maps to an angle of 0..π/2, so cos and sin give constant-power gains.
        float angle = (kPan[k] * tone.width + 1.f) * 0.25f * kPi;
        gl[v] = w * std::cos(angle);
        gr[v] = w * std::sin(angle);
        power += w * w;
    }
    // Normalising by the root of the summed squared weights keeps the level steady across voice
    // counts. For 7 voices the power is 1 + 6·0.64 = 4.84, giving norm ≈ 0.727.
    const float norm = 1.6f / std::sqrt(power);
    Svf fl, fr;
    OnePole hl, hr;   // keeps the lead out of the bass's way
    hl.set(170.f);
    hr.set(170.f);
    const long total = length + frames(tone.release * 6.f);
    // While the key is held, `decay` adds 0.3 over a 0.7 floor, so the held level sinks from 1.0
    // toward 0.7. The release continues from whatever `held` last was, avoiding a jump.
    Decay env(tone.envAmount, 0.16f), decay(0.3f, 0.28f), rel(1.f, tone.release);
    float held = 1.f;
    for (long i = 0; i < total; ++i) {
        float e = env.next();
        if ((i & 15) == 0) {
            float c = tone.cutoff * (1.f + e);
            fl.set(c, 0.75f);
            fr.set(c * 1.02f, 0.75f);
        }
        float amp;
        if (i < length) {
            held = std::min(1.f, float(i) / 170.f) * (0.7f + decay.next());
            amp = held;
        } else {
            amp = held * rel.next();
            if (i > total - 300) amp *= float(total - i) / 300.f;   // end the release at silence
        }
        float l = 0.f, r = 0.f;
        for (int v = 0; v < voices; ++v) {
            float s = saw[v].next();
            l += s * gl[v];
            r += s * gr[v];
        }
        // Seven saws now and then line up into a spike far above their sum's loudness;
        // saturating before the filter rounds those off and thickens the tone.
        fl.run(softClip(l * norm * 0.8f) * 1.25f);
        fr.run(softClip(r * norm * 0.8f) * 1.25f);
        // The Svf lowpass output is highpassed at 170 Hz before the amplitude and velocity are
        // applied.
        out.add(at + i, hl.highpass(fl.lp) * amp * vel, hr.highpass(fr.lp) * amp * vel);
    }
}

void pad(Sink& out, long at, long length, const int* notes, int count, float vel,
         float cutoffStart, float cutoffEnd, uint32_t seed)
{
    static const float kCents[5] = {-13.f, -6.f, 0.5f, 6.5f, 12.5f};
    static const float kPan[5] = {-0.9f, 0.5f, 0.f, -0.5f, 0.9f};
    constexpr int kMax = 6 * 5;
    // Arrays hold at most 6 notes times 5 detuned saws; `notes` must point to at least `count`
    // values.
    count = std::min(count, 6);
    Rng rng(seed);
    std::array<Saw, kMax> saw;
    std::array<float, kMax> gl{}, gr{};
    const int n = count * 5;
    for (int i = 0; i < n; ++i) {
        // i % 5 selects the detune and pan slot, and i / 5 selects the chord note.
        int v = i % 5;
        saw[i].setHz(midiHz(float(notes[i / 5]) + kCents[v] / 100.f));
        saw[i].phase = rng.uni();
        float angle = (kPan[v] + 1.f) * 0.25f * kPi;
        gl[i] = std::cos(angle);
        gr[i] = std::sin(angle);
    }
    // For a four-note chord n is 20, so norm = 0.9/√20 ≈ 0.20.
    const float norm = 0.9f / std::sqrt(float(n));
    const float attack = 0.9f * kRate, releaseTime = 0.9f;
    // The release time constant is 0.9 s, and the render runs 4.5 s past the key.
    const long total = length + frames(releaseTime * 5.f);
    const float lfoPhase = rng.uni() * kTwoPi;
    Svf fl, fr;
    Decay rel(1.f, releaseTime);
    float held = 0.f;
    for (long i = 0; i < total; ++i) {
        if ((i & 31) == 0) {
            float t = float(i) / kRate;
            float c = expLerp(cutoffStart, cutoffEnd, float(i) / float(length));
            // A ±15% wobble at 0.21 Hz is added, with a random phase per call so successive chords
            // do not breathe in step.
            c *= 1.f + 0.15f * std::sin(kTwoPi * 0.21f * t + lfoPhase);   // slow breathing
            fl.set(c, 0.85f);
            fr.set(c * 1.03f, 0.85f);
        }
        float amp;
        if (i < length) {
            float x = std::min(1.f, float(i) / attack);
            // A smoothstep curve over the 0.9 s attack. If the key is released earlier, the
            // release starts from the level reached.
            held = x * x * (3.f - 2.f * x);
            amp = held;
        } else {
            amp = held * rel.next();
        }
        float l = 0.f, r = 0.f;
        for (int k = 0; k < n; ++k) {
            float s = saw[k].next();
            l += s * gl[k];
            r += s * gr[k];
        }
        fl.run(l * norm);
        fr.run(r * norm);
        if (i > total - 500) amp *= float(total - i) / 500.f;   // end the release at silence
        out.add(at + i, fl.lp * amp * vel, fr.lp * amp * vel);
    }
}

void arp(Sink& out, long at, long length, int note, float vel, float cutoff, float pan)
{
    const float hz = midiHz(float(note));
    Saw a, b;
    a.setHz(hz);
    b.setHz(hz * 1.005f);
    b.phase = 0.5f;
    Ladder filter;
    const int release = frames(0.03f);
    const long total = length + release;
    // The cutoff starts at 3.8 times `cutoff` and falls with a 45 ms time constant, while the
    // level decays with 0.16 s.
    Decay env(2.8f, 0.045f), amp(1.f, 0.16f);
    const float angle = (pan + 1.f) * 0.25f * kPi;
    // The √2 factor gives a centred pan unity gain on each side, since cos(π/4)·1.414 ≈ 1.
    const float gl = std::cos(angle) * 1.414f, gr = std::sin(angle) * 1.414f;
    for (long i = 0; i < total; ++i) {
        float e = env.next();
        if ((i & 7) == 0) filter.set(cutoff * (1.f + e), 0.45f);
        float g = amp.next() * std::min(1.f, float(i) / 30.f);
        if (i >= length) g *= 1.f - float(i - length) / release;
        // The second saw is mixed at 0.7, half a cycle out of phase, and 0.5% sharp.
        float x = filter.run(0.5f * (a.next() + 0.7f * b.next())) * g * vel;
        out.add(at + i, x * gl, x * gr);
    }
}

void pluck(Sink& out, long at, long length, int note, float vel, float brightness, uint32_t seed)
{
    struct String {
        // The fixed 2048-frame line caps the period, so size is clamped to 2..2047.
        std::array<float, 2048> line;
        int size = 1, pos = 0;
        float loss = 1.f, c = 0.f, prev = 0.f, apIn = 0.f, apOut = 0.f;
        float next()
        {
            float y = line[pos];
            float avg = 0.5f * (y + prev);   // the classic averaging loop filter: half a sample late
            prev = y;
            // First-order all-pass for the fractional part of the period, keeping it in tune.
            float ap = c * avg + apIn - c * apOut;
            apIn = avg;
            apOut = ap;
            line[pos] = ap * loss;
            if (++pos == size) pos = 0;
            return y;
        }
    };
    // Each call resets size, position, filter states, coefficients and the used part of the line,
    // so nothing from the previous note carries over.
    static String strings[2];   // reused: a pluck is one voice at a time and the lines are big

    Rng rng(seed);
    const float hz0 = midiHz(float(note));
    // The ring time is 2.6 s at 440 Hz and grows for low notes: 5.2 s at 110 Hz.
    const float t60 = 2.6f * std::sqrt(440.f / hz0);
    for (int s = 0; s < 2; ++s) {
        String& st = strings[s];
        float hz = hz0 * (s == 0 ? 0.9986f : 1.0014f);
        float period = float(kRate) / hz;
        st.size = std::max(2, std::min(2047, int(period - 0.6f)));
        // Subtracting 0.5 accounts for the averager's half-frame delay. Because size is int(period
        // − 0.6), d lies in 0.1..1.1 and c stays within about −0.05..0.82. For example, a period
        // of 100.3 gives size 99, d = 0.8 and c ≈ 0.11.
        float d = period - 0.5f - float(st.size);
        st.c = (1.f - d) / (1.f + d);
        // The string passes through the loop about hz times a second, so a per-pass loss of
        // 10^(−3/(t60·hz)) gives a 60 dB fall after t60 seconds.
        st.loss = std::pow(10.f, -3.f / (t60 * hz));
        st.pos = 0;
        st.prev = st.apIn = st.apOut = 0.f;
        // A soft hammer: noise smoothed by the brightness, without DC.
        OnePole tone;
        tone.set(800.f + 9000.f * brightness);
        float mean = 0.f;
        // Both strings draw from the same Rng in turn, so each gets a different excitation.
        for (int i = 0; i < st.size; ++i) mean += st.line[i] = tone.lowpass(rng.white());
        mean /= float(st.size);
        // The mean is removed because the averaging loop filter passes a constant offset almost
        // undamped.
        for (int i = 0; i < st.size; ++i) st.line[i] -= mean;
    }
    OnePole body;
    body.set(1500.f + 6000.f * brightness);
    Sine fundamental;
    Decay fundAmp(0.35f, 0.6f), rel(1.f, 0.22f);
    const long total = length + frames(1.2f);
    for (long i = 0; i < total; ++i) {
        float x = 0.5f * (strings[0].next() + strings[1].next());
        // A pure partial under the string gives it a rounder, more piano-like body.
        x = body.lowpass(x) * 1.6f + fundamental.next(hz0) * fundAmp.next();
        // After the key, the level decays with a 0.22 s time constant, and the final 400 frames
        // are faded to zero.
        float g = i < length ? 1.f : rel.next();
        if (i > total - 400) g *= float(total - i) / 400.f;
        float attack = std::min(1.f, float(i) / 25.f);
        out.add(at + i, x * g * attack * vel);
    }
}

void sub(Sink& out, long at, long length, int note, float vel)
{
    const float hz = midiHz(float(note));
    Sine osc;
    const float attack = 0.25f * kRate;
    // 2.5 s is about 5.6 time constants of the 0.45 s release.
    const long total = length + frames(2.5f);
    Decay rel(1.f, 0.45f);
    float held = 0.f;
    for (long i = 0; i < total; ++i) {
        float amp;
        // `held` records the level reached, so a note shorter than the 0.25 s ramp releases from
        // where the ramp stopped.
        if (i < length) amp = held = std::min(1.f, float(i) / attack);
        else amp = held * rel.next();
        out.add(at + i, osc.next(hz) * amp * vel);
    }
}

}   // namespace music
