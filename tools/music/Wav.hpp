// 16-bit PCM stereo WAV files: written for the encoder, read back for the analysis.
#pragma once

#include <string>
#include <vector>

namespace music {

// Writes the samples with triangular dither, so quiet fades do not turn into buzz; the
// dither noise comes from a fixed seed, so the file is the same on every run.
bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
              int rate);

// Reads a 16-bit PCM WAV file (mono is returned in both channels).
bool readWav(const std::string& path, std::vector<float>& left, std::vector<float>& right, int& rate);

}   // namespace music
