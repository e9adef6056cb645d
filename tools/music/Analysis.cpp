#include "tools/music/Analysis.hpp"

#include "tools/music/Dsp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace music {

namespace {
double toDb(double x) { return x > 1e-12 ? 20.0 * std::log10(x) : -240.0; }
}   // namespace

bool analyze(const std::vector<float>& left, const std::vector<float>& right, int rate, double barSeconds)
{
    const size_t n = left.size();
    // Band signals: under 120 Hz (kick and bass), over 5 kHz (hats, air).
    std::vector<float> low(n), high(n);
    {
        float a = 1.f - std::exp(-kTwoPi * 120.f / rate), b = 1.f - std::exp(-kTwoPi * 5000.f / rate);
        float z1 = 0.f, z2 = 0.f, h = 0.f;
        for (size_t i = 0; i < n; ++i) {
            float m = 0.5f * (left[i] + right[i]);
            z1 += a * (m - z1);
            z2 += a * (z1 - z2);
            low[i] = z2;
            h += b * (m - h);
            high[i] = m - h;
        }
    }
    const double barFrames = barSeconds * rate, beatFrames = barFrames / 4.0;
    const int bars = int(std::ceil(n / barFrames));
    double peakAll = 0.0, sumAll = 0.0;
    double worstOffset = 0.0, offsetSum = 0.0;
    int kicksFound = 0;
    std::printf(" bar   time     rms    peak    low   high   side  kicks  onset(ms)\n");
    for (int bar = 0; bar < bars; ++bar) {
        size_t a = size_t(std::lround(bar * barFrames)), e = std::min(n, size_t(std::lround((bar + 1) * barFrames)));
        if (a >= e) break;
        double sum = 0.0, lo = 0.0, hi = 0.0, side = 0.0, peak = 0.0;
        for (size_t i = a; i < e; ++i) {
            double l = left[i], r = right[i];
            sum += 0.5 * (l * l + r * r);
            lo += double(low[i]) * low[i];
            hi += double(high[i]) * high[i];
            side += 0.25 * (l - r) * (l - r);
            peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
        }
        sumAll += sum;
        peakAll = std::max(peakAll, peak);
        double len = double(e - a);
        // A kick: the low band jumps at the beat. Its peak in the 40 ms after the beat
        // stands well above the level just before it, where the previous kick has died away
        // and the bass has stopped for it. The onset is where the band first
        // reaches half of that peak (filter delay included, so compare with a render of
        // the kick alone).
        int kicks = 0;
        double onsetSum = 0.0;
        for (int beat = 0; beat < 4; ++beat) {
            long b0 = std::lround(bar * barFrames + beat * beatFrames);
            long w = long(0.04 * rate), lead = long(0.005 * rate), gap = 0;
            if (b0 - lead < 0 || size_t(b0 + w) > n) continue;
            double top = 0.0, before = 0.0;
            for (long i = b0; i < b0 + w; ++i) top = std::max(top, double(std::fabs(low[i])));
            for (long i = b0 - lead; i < b0 - gap; ++i) before = std::max(before, double(std::fabs(low[i])));
            if (top < 0.05 || top < 2.0 * before) continue;
            long onset = b0 - lead;
            while (onset < b0 + w && std::fabs(low[onset]) < 0.5 * top) ++onset;
            double ms = 1000.0 * double(onset - b0) / rate;
            ++kicks;
            onsetSum += ms;
            offsetSum += ms;
            worstOffset = std::max(worstOffset, std::fabs(ms));
            ++kicksFound;
        }
        std::printf("%4d %6.2f  %6.1f  %6.1f  %5.1f  %5.1f  %5.1f   %d/4", bar, a / double(rate),
                    toDb(std::sqrt(sum / len)), toDb(peak), toDb(std::sqrt(lo / len)), toDb(std::sqrt(hi / len)),
                    toDb(std::sqrt(side / len)), kicks);
        if (kicks) std::printf("   %5.1f", onsetSum / kicks);
        std::printf("\n");
    }
    // Tonal balance per eight-bar phrase: level in octave bands (band-pass at each centre).
    static const float kCentres[10] = {31.5f, 63.f, 125.f, 250.f, 500.f, 1000.f, 2000.f, 4000.f, 8000.f, 16000.f};
    std::printf("\nphrase  octave bands (dB):");
    for (float c : kCentres) std::printf(" %6.0f", c);
    std::printf("\n");
    const int phrases = int(std::ceil(n / (8.0 * barFrames)));
    std::vector<std::vector<double>> energy(size_t(phrases), std::vector<double>(10, 0.0));
    for (int k = 0; k < 10; ++k) {
        Svf bp;
        bp.set(kCentres[k] > 0.4f * rate ? 0.4f * rate : kCentres[k], 1.41f);
        for (size_t i = 0; i < n; ++i) {
            bp.run(0.5f * (left[i] + right[i]));
            float y = bp.bp / 1.41f;   // unity gain at the centre
            energy[size_t(double(i) / (8.0 * barFrames))][size_t(k)] += double(y) * y;
        }
    }
    for (int p = 0; p < phrases; ++p) {
        size_t a = size_t(std::lround(p * 8 * barFrames)), e = std::min(n, size_t(std::lround((p + 1) * 8 * barFrames)));
        std::printf("%3d-%-3d                   ", p * 8, p * 8 + 7);
        for (int k = 0; k < 10; ++k) std::printf(" %6.1f", toDb(std::sqrt(energy[size_t(p)][size_t(k)] / double(e - a))));
        std::printf("\n");
    }
    std::printf("length %.3f s, peak %.2f dBFS, rms %.2f dBFS\n", n / double(rate), toDb(peakAll),
                toDb(std::sqrt(sumAll / double(n))));
    if (kicksFound)
        std::printf("kicks found %d, mean onset %.2f ms after the beat, worst %.2f ms\n", kicksFound,
                    offsetSum / kicksFound, worstOffset);
    return peakAll < 1.0;
}

}   // namespace music
