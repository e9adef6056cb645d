#pragma once
// Stratified low-discrepancy 2D samples: n x n strata, one point of a scrambled
// (0,2)-sequence in each. Fresh scrambles on every call.
#include "platform/GLContext.hpp"
#include "platform/Math.hpp"
#include <vector>

namespace FW {

struct SampleSet {
    std::vector<Vec2f> samples;   // index i = j * n + k for x stratum j, y stratum k
    U32 count = 0;                // n * n
};

SampleSet generateLdSamples(U32 n);
// The same with given scrambles (the generator's draws), so the sequence can be checked.
SampleSet generateLdSamples(U32 n, U32 scrambleX, U32 scrambleY);

// Four fresh sets of n x n, concatenated, each component mapped to v * scale + offset.
std::vector<Vec2f> makeLdSampleTable(U32 n, F32 scale, F32 offset);
// Uploads makeLdSampleTable to the current program's "ldSamples" (skipped when absent).
void uploadLdSamples(const GLContext::Program* program, U32 n, F32 scale, F32 offset);

} // namespace FW
