// Renders the soundtrack, or measures a WAV file against its bar grid.
//
//   tool_music [--solo PART[,PART...]] [OUT.wav]
//   tool_music --analyze FILE.wav
//
// OUT.wav defaults to build/trance_12.wav (run from the repository root); scripts/make-music
// encodes it to assets/trance_12.mp3. --solo renders only the named parts through the same
// effects and master, for checking one part at a time. The render is deterministic: the
// same binary writes the same file bit for bit.
#include "tools/music/Analysis.hpp"
#include "tools/music/Dsp.hpp"
#include "tools/music/Song.hpp"
#include "tools/music/Wav.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

static int usage(const char* argv0)
{
    std::fprintf(stderr, "usage: %s [--solo PART[,PART...]] [OUT.wav]\n       %s --analyze FILE.wav\n", argv0,
                 argv0);
    std::fprintf(stderr, "parts:");
    for (const std::string& p : music::partNames()) std::fprintf(stderr, " %s", p.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

int main(int argc, char** argv)
{
#if defined(__SSE__) || defined(__x86_64__)
    // Decaying reverb and filter states would otherwise crawl through denormals.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    std::string out = "build/trance_12.wav", analyzePath;
    std::set<std::string> solo;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--analyze") && i + 1 < argc) {
            analyzePath = argv[++i];
        } else if (!std::strcmp(argv[i], "--solo") && i + 1 < argc) {
            std::string list = argv[++i];
            for (size_t p = 0; p <= list.size();) {
                size_t c = list.find(',', p);
                if (c == std::string::npos) c = list.size();
                std::string name = list.substr(p, c - p);
                bool known = false;
                for (const std::string& k : music::partNames()) known |= k == name;
                if (!known) return usage(argv[0]);
                solo.insert(name);
                p = c + 1;
            }
        } else if (argv[i][0] == '-' || positional == 1) {
            return usage(argv[0]);
        } else {
            out = argv[i];
            ++positional;
        }
    }

    if (!analyzePath.empty()) {
        std::vector<float> l, r;
        int rate = 0;
        if (!music::readWav(analyzePath, l, r, rate)) {
            std::fprintf(stderr, "tool_music: cannot read %s as 16-bit PCM WAV\n", analyzePath.c_str());
            return 1;
        }
        return music::analyze(l, r, rate, music::barSeconds()) ? 0 : 1;
    }

    auto start = std::chrono::steady_clock::now();
    std::vector<float> left, right;
    music::renderSong(left, right, solo);
    if (!music::writeWav(out, left, right, music::kRate)) {
        std::fprintf(stderr, "tool_music: cannot write %s\n", out.c_str());
        return 1;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.3f s of audio, rendered in %.1f s\n", out.c_str(), left.size() / double(music::kRate), secs);
    return 0;
}
