// The track itself: tempo, bar map, parts and mix, rendered to a stereo float buffer.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace music {

constexpr double kBpm = 138.0;
constexpr int kSongBars = 104;
constexpr double kTailSeconds = 2.0;   // reverb and echoes ringing out after the last bar

double barSeconds();
size_t songFrames();

// The names of the parts, for soloing while checking a mix.
const std::vector<std::string>& partNames();

// Renders the whole track, mastered, with samples within +-1. An empty `solo` plays every
// part; otherwise only the named ones (the effects and the master stay the same).
void renderSong(std::vector<float>& left, std::vector<float>& right,
                const std::set<std::string>& solo);

}   // namespace music
