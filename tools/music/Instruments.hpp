// The instruments. Each call renders one hit or one note straight into a channel strip,
// starting at frame `at`; a note's `length` is how long its key is held, the release
// rings on after it. Seeds give every noisy hit noise of its own.
#pragma once

#include "tools/music/Mix.hpp"

#include <cstdint>

namespace music {

void kick(Sink& out, long at, float vel);
void clap(Sink& out, long at, float vel, uint32_t seed);
// Snare, and with little noise and a low tone, the toms of the fills.
void snare(Sink& out, long at, float vel, float toneHz, float decay, float noise, uint32_t seed);
void hat(Sink& out, long at, float vel, float decay, uint32_t seed);
void crash(Sink& out, long at, float vel, uint32_t seed);
// A cymbal swelling backwards into the downbeat at `end`.
void reverseCymbal(Sink& out, long end, long length, float vel, uint32_t seed);
// Noise and a pitched saw pair swept upwards from `start` to the downbeat at `end`.
void riser(Sink& out, long start, long end, float vel, uint32_t seed);
void downlifter(Sink& out, long at, long length, float vel, uint32_t seed);
// Low boom under a crash on the big downbeats.
void impact(Sink& out, long at, float vel, uint32_t seed);

struct BassTone {
    float cutoff = 400.f;     // Hz, at rest
    float envAmount = 2.f;    // the envelope multiplies the cutoff by 1 + this at the attack
    float envDecay = 0.06f;   // s
    float resonance = 0.3f;   // 0..1
    float sub = 0.5f;         // level of the sine an octave under the saws
};
void bass(Sink& out, long at, long length, int note, float vel, const BassTone& tone);

struct LeadTone {
    float cutoff = 5000.f;
    float envAmount = 1.2f;
    int voices = 7;           // odd, up to 7
    float detune = 24.f;      // cents of the outermost saws
    float width = 0.85f;      // stereo spread of the saws
    float release = 0.14f;    // s
};
void supersaw(Sink& out, long at, long length, float note, float vel, const LeadTone& tone,
              uint32_t seed);

// Slow-attack detuned saw chord; the cutoff glides from cutoffStart to cutoffEnd over the
// held part so long chords follow the arrangement's filter sweeps.
void pad(Sink& out, long at, long length, const int* notes, int count, float vel,
         float cutoffStart, float cutoffEnd, uint32_t seed);
void arp(Sink& out, long at, long length, int note, float vel, float cutoff, float pan);
// Plucked string (Karplus-Strong), two slightly detuned strings per note like a piano's.
void pluck(Sink& out, long at, long length, int note, float vel, float brightness, uint32_t seed);
void sub(Sink& out, long at, long length, int note, float vel);

}   // namespace music
