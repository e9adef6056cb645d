// Measures a rendered or decoded track against the bar grid, since nobody can listen to
// a render inside a build: levels per bar, the balance of lows and highs, and whether
// the kicks land on the beats.
#pragma once

#include <vector>

namespace music {

// Prints a report to standard output; returns false when a sample reaches full scale.
bool analyze(const std::vector<float>& left, const std::vector<float>& right, int rate, double barSeconds);

}   // namespace music
