#include "tools/music/Song.hpp"

#include "tools/music/Dsp.hpp"
#include "tools/music/Effects.hpp"
#include "tools/music/Instruments.hpp"
#include "tools/music/Mix.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace music {

namespace {

// ---------------------------------------------------------------------------------------
// Time. Positions are in bars (fractions allowed) and rounded to frames only at the end,
// so the grid never drifts even though a bar is not a whole number of frames.

const double kBarFrames = 4.0 * 60.0 / kBpm * kRate;   // 76695.65...
const double kStepFrames = kBarFrames / 16.0;           // one sixteenth

long frameAt(double bar) { return std::lround(bar * kBarFrames); }
long frameAt(int bar, double step) { return frameAt(double(bar) + step / 16.0); }
long stepFrames(double steps) { return std::lround(steps * kStepFrames); }

bool in(int bar, int first, int last) { return bar >= first && bar <= last; }

// The bar map. Every section starts on a multiple of eight bars, so each scene change
// lands on a phrase boundary.
enum Section { Intro, Build1, Drop1, Breakdown, Build2, Drop2, Outro };

Section sectionOf(int bar)
{
    if (bar < 16) return Intro;
    if (bar < 32) return Build1;
    if (bar < 48) return Drop1;
    if (bar < 64) return Breakdown;
    if (bar < 72) return Build2;
    if (bar < 88) return Drop2;
    return Outro;
}

// ---------------------------------------------------------------------------------------
// Harmony and melody: A minor, Am - F - C - G, two bars a chord, eight bars a cycle.

struct Chord {
    int bass;       // root in the bass register
    int pad[4];     // voiced to move by steps from chord to chord
    int arp[6];     // two octaves of chord tones, low to high
};
const Chord kChords[4] = {
    {33, {52, 57, 60, 64}, {57, 60, 64, 69, 72, 76}},   // Am
    {29, {53, 57, 60, 65}, {57, 60, 65, 69, 72, 77}},   // F
    {36, {52, 55, 60, 64}, {55, 60, 64, 67, 72, 76}},   // C
    {31, {50, 55, 59, 62}, {55, 59, 62, 67, 71, 74}},   // G
};
const Chord& chordAt(int bar) { return kChords[(bar / 2) % 4]; }

// Indices into Chord::arp, one per sixteenth: up through the chord, a turn at the top.
const int kArpPattern[16] = {0, 2, 3, 2, 4, 2, 3, 2, 0, 2, 3, 2, 5, 4, 3, 1};

struct Note {
    int bar, step, len, pitch;   // bar within the eight-bar cycle, sixteenths, MIDI
};
// The hook is the 3+3+2, 3+3+2 rhythm of the first bar of each chord, moved onto that
// chord's tones; the second bar answers with longer notes.
const Note kMelody[] = {
    {0, 0, 3, 69}, {0, 3, 3, 72}, {0, 6, 2, 76}, {0, 8, 3, 74}, {0, 11, 3, 72}, {0, 14, 2, 71},
    {1, 0, 6, 72}, {1, 6, 2, 71}, {1, 8, 4, 69}, {1, 12, 4, 76},
    {2, 0, 3, 69}, {2, 3, 3, 72}, {2, 6, 2, 77}, {2, 8, 3, 76}, {2, 11, 3, 72}, {2, 14, 2, 69},
    {3, 0, 6, 72}, {3, 6, 2, 74}, {3, 8, 4, 72}, {3, 12, 4, 69},
    {4, 0, 3, 67}, {4, 3, 3, 72}, {4, 6, 2, 76}, {4, 8, 3, 79}, {4, 11, 3, 76}, {4, 14, 2, 72},
    {5, 0, 6, 76}, {5, 6, 2, 74}, {5, 8, 4, 72}, {5, 12, 4, 67},
    {6, 0, 3, 67}, {6, 3, 3, 71}, {6, 6, 2, 74}, {6, 8, 3, 79}, {6, 11, 3, 77}, {6, 14, 2, 74},
};
// The last bar two ways: climbing to E to lift into a repeat, or falling to B so the next
// section can land on A.
const Note kLift[] = {{7, 0, 4, 74}, {7, 4, 4, 71}, {7, 8, 2, 74}, {7, 10, 6, 76}};
const Note kClose[] = {{7, 0, 4, 79}, {7, 4, 4, 76}, {7, 8, 4, 74}, {7, 12, 4, 71}};

// Calls play(note, absolute bar) for the melody over `bars` bars from startBar, repeating
// the cycle; the last cycle closes instead of lifting when asked.
void playMelody(int startBar, int bars, bool close, const std::function<void(const Note&, int)>& play)
{
    for (int cycle = 0; cycle * 8 < bars; ++cycle) {
        int base = startBar + cycle * 8;
        bool last = (cycle + 1) * 8 >= bars;
        for (const Note& n : kMelody)
            if (cycle * 8 + n.bar < bars) play(n, base + n.bar);
        if (cycle * 8 + 7 < bars)
            for (const Note& n : (last && close) ? kClose : kLift) play(n, base + 7);
    }
}

// ---------------------------------------------------------------------------------------
// Automation, as functions of the position in bars.

float padCutoff(double b)
{
    if (b < 16) return expLerp(450.f, 1600.f, float(b / 16));
    if (b < 32) return expLerp(1600.f, 2800.f, float((b - 16) / 16));
    if (b < 48) return 3000.f;
    if (b < 64) return expLerp(1300.f, 3800.f, float((b - 48) / 16));
    if (b < 72) return expLerp(2500.f, 4200.f, float((b - 64) / 8));
    if (b < 88) return 3600.f;
    return expLerp(3000.f, 700.f, float((b - 88) / 16));
}

float padLevel(int bar)
{
    switch (sectionOf(bar)) {
    case Intro: return 0.85f;
    case Build1: return 0.7f;
    case Drop1: return 0.5f;
    case Breakdown: return 0.7f;
    case Build2: return 0.75f;
    case Drop2: return 0.55f;
    case Outro: return 0.75f;
    }
    return 0.f;
}

// The arpeggio carries most of the "opening up" of the intro and the builds.
float arpCutoff(double b)
{
    if (b < 16) return expLerp(280.f, 1700.f, float(b / 16));
    if (b < 32) return expLerp(1700.f, 4500.f, float((b - 16) / 16));
    if (b < 48) return 3800.f;
    if (b < 64) return expLerp(500.f, 2400.f, float((b - 56) / 8));
    if (b < 72) return expLerp(1100.f, 5500.f, float((b - 64) / 8));
    if (b < 88) return 4300.f;
    return expLerp(3800.f, 700.f, float((b - 88) / 12));
}

float arpLevel(int bar)
{
    switch (sectionOf(bar)) {
    case Intro: return 0.9f;
    case Build1: return 0.85f;
    case Drop1: return 0.55f;
    case Breakdown: return 0.7f;
    case Build2: return 0.85f;
    case Drop2: return 0.55f;
    case Outro: return 0.6f;
    }
    return 0.f;
}

float offbeatBassCutoff(double b)
{
    if (b < 32) return expLerp(220.f, 1300.f, float((b - 16) / 16));
    return expLerp(350.f, 1500.f, float((b - 64) / 8));
}

// The build of the second half: the lead is heard through a filter that opens to the drop.
float buildLeadCutoff(double b) { return expLerp(300.f, 3600.f, float((b - 64) / 8)); }

float reverbFeedback(double b)
{
    if (b >= 48 && b < 64) return 0.905f;   // the breakdown floats in a bigger room
    if (b >= 100) return 0.92f;              // and the ending rings out in a long one
    return 0.84f;
}

// ---------------------------------------------------------------------------------------
// Which drums play where.

bool kickPlays(int bar, int beat)
{
    if (bar < 8 || in(bar, 48, 63) || bar >= kSongBars) return false;
    if ((bar == 31 || bar == 71) && beat == 3) return false;   // a breath before each drop
    if (bar == 47 && beat >= 2) return false;                   // the fill leads out instead
    return true;
}

bool clapPlays(int bar) { return in(bar, 16, 47) || in(bar, 72, 95); }
bool offbeatHatPlays(int bar) { return in(bar, 16, 47) || in(bar, 64, 99); }
bool closedHatPlays(int bar) { return in(bar, 24, 47) || in(bar, 68, 99); }

// Bars that end an eight-bar phrase with a drum fill.
bool fillBar(int bar) { return bar == 23 || bar == 39 || bar == 79 || bar == 87; }

// The duck curve of the sidechain: down just before the kick, back up over ~0.3 s.
void buildSidechain(Buses& b)
{
    const long pre = 90, recover = long(0.30 * kRate);
    for (int bar = 0; bar < kSongBars; ++bar) {
        for (int beat = 0; beat < 4; ++beat) {
            if (!kickPlays(bar, beat)) continue;
            long k = frameAt(bar, beat * 4);
            for (long n = k - pre; n < k + recover; ++n) {
                if (n < 0 || size_t(n) >= b.length) continue;
                float v = n < k ? float(k - n) / pre : smoothstep(0.f, 1.f, float(n - k) / recover);
                b.duck[n] = std::min(b.duck[n], v);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------

const std::vector<std::string> kPartNames = {"kick", "clap", "snare", "hats", "crash", "fx",
                                             "bass", "sub", "pad", "arp", "lead", "pluck"};

class Composer {
public:
    Composer(Buses& b, const std::set<std::string>& solo) : b_(b), solo_(solo) {}

    void run()
    {
        buildSidechain(b_);
        if (on("kick")) drums();
        if (on("clap")) claps();
        if (on("snare")) snares();
        if (on("hats")) hats();
        if (on("crash")) cymbals();
        if (on("fx")) effects();
        if (on("bass")) bassLine();
        if (on("sub")) subBass();
        if (on("pad")) pads();
        if (on("arp")) arpeggio();
        if (on("lead")) leads();
        if (on("pluck")) plucks();
    }

private:
    bool on(const char* part) const { return solo_.empty() || solo_.count(part) > 0; }

    void drums()
    {
        Sink out(b_, {0.44f, 0.f, 0.02f, 0.f, 0.f});
        for (int bar = 0; bar < kSongBars; ++bar)
            for (int beat = 0; beat < 4; ++beat)
                if (kickPlays(bar, beat)) kick(out, frameAt(bar, beat * 4), 1.f);
    }

    void claps()
    {
        Sink out(b_, {2.2f, 0.f, 0.22f, 0.04f, 0.f});
        for (int bar = 0; bar < kSongBars; ++bar) {
            if (!clapPlays(bar)) continue;
            for (int step : {4, 12}) {
                if (bar == 47 && step == 12) continue;   // the tom fill has the last beat
                clap(out, frameAt(bar, step), 1.f, seedOf(1, uint32_t(bar * 16 + step)));
            }
        }
    }

    // A roll from `first` to the downbeat after `last`: divisions per bar double as it goes,
    // louder and higher, the last beat in thirty-seconds.
    void roll(Sink& out, int first, int last, const int* divisions)
    {
        const double span = last + 1 - first;
        for (int bar = first; bar <= last; ++bar) {
            int div = divisions[bar - first];
            for (int i = 0; i < div; ++i) {
                double pos = bar + double(i) / div;
                if (bar == last && i >= div * 3 / 4 && div == 16) {
                    // Thirty-seconds on the final beat: two hits per sixteenth.
                    for (int h = 0; h < 2; ++h) {
                        double p = pos + h / 32.0;
                        float x = float((p - first) / span);
                        snare(out, frameAt(p), 0.3f + 0.7f * std::pow(x, 1.3f), 175.f + 150.f * x, 0.05f,
                              0.75f, seedOf(2, uint32_t(p * 64)));
                    }
                    continue;
                }
                float x = float((pos - first) / span);
                snare(out, frameAt(pos), 0.3f + 0.7f * std::pow(x, 1.3f), 175.f + 150.f * x,
                      div >= 16 ? 0.06f : 0.09f, 0.75f, seedOf(2, uint32_t(pos * 64)));
            }
        }
    }

    void snares()
    {
        Sink out(b_, {0.7f, 0.f, 0.2f, 0.f, 0.f});
        const int roll1[4] = {4, 8, 16, 16};
        roll(out, 28, 31, roll1);
        const int roll2[8] = {4, 4, 8, 8, 16, 16, 16, 16};
        roll(out, 64, 71, roll2);
        // Phrase-end fills: sixteenths over the last two beats, getting louder.
        for (int bar = 0; bar < kSongBars; ++bar) {
            if (!fillBar(bar)) continue;
            for (int s = 8; s < 16; ++s)
                snare(out, frameAt(bar, s), 0.35f + 0.08f * (s - 8), 200.f, 0.07f, 0.75f,
                      seedOf(3, uint32_t(bar * 16 + s)));
        }
        // Into the breakdown: toms falling over the last two beats of bar 47.
        const float toms[6] = {196.f, 175.f, 147.f, 131.f, 110.f, 98.f};
        const int tomSteps[6] = {8, 10, 11, 12, 14, 15};
        for (int i = 0; i < 6; ++i)
            snare(out, frameAt(47, tomSteps[i]), 0.9f, toms[i], 0.16f, 0.2f, seedOf(4, uint32_t(i)));
    }

    void hats()
    {
        Sink open(b_, {0.72f, -0.12f, 0.05f, 0.f, 0.15f});
        Sink closed(b_, {0.57f, 0.18f, 0.03f, 0.f, 0.1f});
        Rng humanise(0x68617473u);
        for (int bar = 0; bar < kSongBars; ++bar) {
            for (int step = 0; step < 16; ++step) {
                float jitter = 0.92f + 0.08f * humanise.uni();
                uint32_t seed = seedOf(5, uint32_t(bar * 16 + step));
                bool offbeat = step % 4 == 2;
                if (offbeat && offbeatHatPlays(bar) && !(bar == 31 && step == 14) &&
                    !(bar == 71 && step == 14)) {
                    hat(open, frameAt(bar, step), jitter, 0.085f, seed);
                } else if (!offbeat && closedHatPlays(bar)) {
                    float accent = step % 2 == 0 ? 0.75f : 0.5f;
                    hat(closed, frameAt(bar, step), accent * jitter, 0.022f, seed);
                }
            }
        }
    }

    void cymbals()
    {
        Sink out(b_, {0.6f, 0.f, 0.28f, 0.f, 0.f});
        // A crash on every phrase boundary that has something new after it.
        const struct {
            int bar;
            float vel;
        } crashes[] = {{8, 0.45f},  {16, 0.75f}, {24, 0.6f},  {32, 1.f},   {40, 0.8f},
                       {48, 0.9f},  {56, 0.5f},  {64, 0.8f},  {72, 1.f},   {80, 0.8f},
                       {88, 0.8f},  {92, 0.5f},  {96, 0.45f}, {100, 0.4f}};
        for (const auto& c : crashes) crash(out, frameAt(c.bar), c.vel, seedOf(6, uint32_t(c.bar)));
        // Swells into the boundaries that have no riser or roll before them.
        for (int bar : {8, 56, 92, 96, 100})
            reverseCymbal(out, frameAt(bar), stepFrames(16), 0.55f, seedOf(7, uint32_t(bar)));
    }

    void effects()
    {
        Sink out(b_, {0.32f, 0.f, 0.35f, 0.1f, 0.f});
        riser(out, frameAt(12), frameAt(16), 0.6f, seedOf(8, 12));
        riser(out, frameAt(28), frameAt(32), 0.5f, seedOf(8, 28));
        riser(out, frameAt(60), frameAt(64), 0.8f, seedOf(8, 60));
        riser(out, frameAt(64), frameAt(72), 1.f, seedOf(8, 64));
        downlifter(out, frameAt(48), stepFrames(32), 0.7f, seedOf(9, 48));
        downlifter(out, frameAt(88), stepFrames(32), 0.5f, seedOf(9, 88));
        Sink boom(b_, {0.6f, 0.f, 0.3f, 0.f, 0.f});
        for (int bar : {16, 64}) impact(boom, frameAt(bar), 0.6f, seedOf(10, uint32_t(bar)));
        for (int bar : {32, 48, 72}) impact(boom, frameAt(bar), 1.f, seedOf(10, uint32_t(bar)));
    }

    void bassLine()
    {
        Sink out(b_, {0.56f, 0.f, 0.f, 0.f, 0.9f});
        for (int bar = 0; bar < kSongBars; ++bar) {
            const Chord& ch = chordAt(bar);
            Section s = sectionOf(bar);
            bool offbeat = s == Build1 || s == Build2;
            bool rolling = s == Drop1 || s == Drop2 || in(bar, 88, 95);
            if (offbeat) {
                // One note on each off-beat eighth, an octave up, its filter opening over the build.
                for (int step : {2, 6, 10, 14}) {
                    if ((bar == 31 || bar == 71) && step == 14) continue;
                    BassTone tone;
                    tone.cutoff = offbeatBassCutoff(bar + step / 16.0);
                    tone.envAmount = 2.5f;
                    tone.envDecay = 0.08f;
                    tone.resonance = 0.4f;
                    tone.sub = 0.35f;
                    bass(out, frameAt(bar, step), stepFrames(1.7), ch.bass + 12, 0.9f, tone);
                }
            } else if (rolling) {
                // The three sixteenths between kicks; an octave jump ends every other beat.
                for (int step = 0; step < 16; ++step) {
                    if (step % 4 == 0) continue;
                    if (bar == 47 && step >= 8) continue;
                    int note = ch.bass + ((step % 8 == 7) ? 24 : 12);
                    BassTone tone;
                    tone.cutoff = 420.f;
                    tone.envAmount = 3.f;
                    tone.envDecay = 0.045f;
                    tone.resonance = 0.35f;
                    tone.sub = 0.3f;
                    float vel = step % 4 == 1 ? 1.f : 0.85f;
                    bass(out, frameAt(bar, step), stepFrames(0.8), note, vel, tone);
                }
            }
        }
    }

    void subBass()
    {
        // Under the breakdown there is no bass line; a held sine keeps the floor.
        Sink out(b_, {0.16f, 0.f, 0.f, 0.f, 0.f});
        for (int bar = 48; bar < 64; bar += 2)
            sub(out, frameAt(bar), stepFrames(31), chordAt(bar).bass + 12, bar < 52 ? 0.6f : 1.f);
    }

    void pads()
    {
        Sink out(b_, {0.5f, 0.f, 0.42f, 0.f, 0.6f});
        for (int bar = 0; bar < kSongBars; bar += 2) {
            const Chord& ch = chordAt(bar);
            float vel = padLevel(bar);
            if (bar == 0) vel *= 0.8f;
            pad(out, frameAt(bar), stepFrames(32), ch.pad, 4, vel, padCutoff(bar), padCutoff(bar + 2),
                seedOf(11, uint32_t(bar)));
        }
    }

    void arpeggio()
    {
        Sink out(b_, {1.0f, 0.f, 0.16f, 0.32f, 0.5f});
        for (int bar = 0; bar < kSongBars; ++bar) {
            if (!(in(bar, 0, 47) || in(bar, 56, 99))) continue;
            const Chord& ch = chordAt(bar);
            float level = arpLevel(bar);
            if (bar == 47) level *= 0.7f;
            for (int step = 0; step < 16; ++step) {
                float accent = step % 4 == 0 ? 1.f : (step % 2 == 0 ? 0.8f : 0.68f);
                float pan = step % 2 == 0 ? -0.25f : 0.25f;
                arp(out, frameAt(bar, step), stepFrames(0.55), ch.arp[kArpPattern[step]], level * accent,
                    arpCutoff(bar + step / 16.0), pan);
            }
        }
    }

    void leads()
    {
        Sink main(b_, {0.37f, 0.f, 0.26f, 0.17f, 0.45f});
        Sink upper(b_, {0.18f, 0.f, 0.3f, 0.2f, 0.45f});
        LeadTone tone;
        auto gate = [](const Note& n) { return stepFrames(n.len - 0.25); };
        uint32_t count = 0;
        // Drop 1: the full lead, twice through the melody, closing into the breakdown.
        playMelody(32, 16, true, [&](const Note& n, int bar) {
            supersaw(main, frameAt(bar, n.step), gate(n), float(n.pitch), 1.f, tone, seedOf(12, ++count));
        });
        // Build 2: the same lead behind a filter that opens bar by bar.
        playMelody(64, 8, false, [&](const Note& n, int bar) {
            LeadTone t = tone;
            t.cutoff = buildLeadCutoff(bar + n.step / 16.0);
            t.envAmount = 0.8f;
            supersaw(main, frameAt(bar, n.step), gate(n), float(n.pitch), 0.75f, t, seedOf(12, ++count));
        });
        // Drop 2: bigger, with a thinner, brighter layer an octave up.
        LeadTone high = tone;
        high.voices = 5;
        high.detune = 16.f;
        high.width = 1.f;
        high.cutoff = 5200.f;
        playMelody(72, 16, false, [&](const Note& n, int bar) {
            long at = frameAt(bar, n.step);
            supersaw(main, at, gate(n), float(n.pitch), 1.f, tone, seedOf(12, ++count));
            supersaw(upper, at, gate(n), float(n.pitch + 12), 1.f, high, seedOf(13, count));
        });
        // Outro: four more bars of the lead, darkening, then it leaves.
        playMelody(88, 4, false, [&](const Note& n, int bar) {
            LeadTone t = tone;
            t.cutoff = expLerp(3200.f, 1200.f, float((bar + n.step / 16.0 - 88) / 4));
            supersaw(main, frameAt(bar, n.step), gate(n), float(n.pitch), 0.85f, t, seedOf(12, ++count));
        });
    }

    void plucks()
    {
        Sink out(b_, {0.5f, 0.f, 0.7f, 0.28f, 0.f});
        Sink layer(b_, {0.22f, 0.f, 0.3f, 0.2f, 0.4f});
        uint32_t count = 0;
        // The breakdown: the melody on its own, the second time with an octave above.
        playMelody(48, 16, false, [&](const Note& n, int bar) {
            long at = frameAt(bar, n.step);
            long len = stepFrames(n.len);
            pluck(out, at, len, n.pitch, 0.9f, 0.55f, seedOf(14, ++count));
            if (bar >= 56) pluck(out, at, len, n.pitch + 12, 0.35f, 0.7f, seedOf(15, count));
        });
        // Drop 2: doubling the lead for some attack in the top end.
        playMelody(72, 16, false, [&](const Note& n, int bar) {
            pluck(layer, frameAt(bar, n.step), stepFrames(n.len), n.pitch + 12, 0.8f, 0.8f,
                  seedOf(16, ++count));
        });
    }

    Buses& b_;
    const std::set<std::string>& solo_;
};

// Fades everything out over the last four bars. The effect sends fade more slowly than
// the dry parts, so what is left at the end is the room, ringing on into the tail.
void fadeOut(Buses& b)
{
    const long from = frameAt(kSongBars - 4), to = frameAt(kSongBars);
    for (size_t n = size_t(from); n < b.length; ++n) {
        float x = clamp01(float(long(n) - from) / float(to - from));
        float g = 0.5f * (1.f + std::cos(kPi * x));
        float send = std::pow(g, 0.3f);
        b.dryL[n] *= g;
        b.dryR[n] *= g;
        b.revL[n] *= send;
        b.revR[n] *= send;
        b.dlyL[n] *= send;
        b.dlyR[n] *= send;
    }
}

void master(Buses& b, std::vector<float>& left, std::vector<float>& right)
{
    const size_t n = b.length;
    left.assign(n, 0.f);
    right.assign(n, 0.f);
    Reverb reverb;
    // Dotted eighths: the echoes fall between the sixteenths of the lead's rhythm.
    PingPong echo(int(std::lround(0.75 * 60.0 / kBpm * kRate)), 0.4f);
    float feedback = reverbFeedback(0);
    const float smooth = 1.f - std::exp(-1.f / (0.6f * kRate));
    OnePole dcL, dcR;
    dcL.set(18.f);
    dcR.set(18.f);
    Svf topL, topR;
    topL.set(17500.f, 0.7071f);
    topR.set(17500.f, 0.7071f);
    const float echoReturn = 0.8f, reverbReturn = 2.2f, gain = 1.08f;
    for (size_t i = 0; i < n; ++i) {
        if ((i & 63) == 0) {
            feedback += (reverbFeedback(double(i) / kBarFrames) - feedback) * (1.f - std::pow(1.f - smooth, 64.f));
            reverb.setRoom(feedback, 0.28f);
        }
        float el, er, wl, wr;
        echo.process(b.dlyL[i], b.dlyR[i], el, er);
        reverb.process(b.revL[i] + 0.25f * el, b.revR[i] + 0.25f * er, wl, wr);
        // The room pumps a little with the kick too, so the drop breathes as one.
        float d = 1.f - 0.3f * (1.f - b.duck[i]);
        float l = b.dryL[i] + echoReturn * el + reverbReturn * d * wl;
        float r = b.dryR[i] + echoReturn * er + reverbReturn * d * wr;
        // A soft knee first: it shaves the odd coinciding peak with less smear than the
        // limiter would, which then only has to catch what is left.
        // The encoder drops everything above ~19 kHz anyway; taking it out here, after
        // the clipper made some, keeps the decoded peaks where the limiter put them.
        topL.run(softClip(dcL.highpass(l) * gain));
        topR.run(softClip(dcR.highpass(r) * gain));
        left[i] = topL.lp;
        right[i] = topR.lp;
    }
    // The headroom is for the MP3 encoder, whose decoded waveform overshoots the source.
    LimitStats st = limit(left, right, dbGain(-2.f), int(0.004f * kRate), 0.12f);
    std::printf("limiter: up to %.1f dB, %.1f dB on average when active, over 1 dB on %.1f%% of the track\n",
                st.maxReductionDb, st.meanReductionDb, 100.0 * st.reducedShare);
    // The very last moments go to true silence, so the file does not end on a click.
    const size_t tail = size_t(0.25f * kRate);
    for (size_t i = n - tail; i < n; ++i) {
        float g = float(n - i) / float(tail);
        left[i] *= g;
        right[i] *= g;
    }
}

}   // namespace

double barSeconds() { return 4.0 * 60.0 / kBpm; }

size_t songFrames() { return size_t(frameAt(kSongBars) + std::lround(kTailSeconds * kRate)); }

const std::vector<std::string>& partNames() { return kPartNames; }

void renderSong(std::vector<float>& left, std::vector<float>& right, const std::set<std::string>& solo)
{
    Buses buses(songFrames());
    Composer(buses, solo).run();
    fadeOut(buses);
    master(buses, left, right);
}

}   // namespace music
