#pragma once
// Frames written by the stills tool (tools/stills), read back for comparison, and the music
// times the tests take them at.
#include <string>
#include <vector>

namespace vtest {

const int SceneCount = 5;
extern const char* const SceneNames[SceneCount];   // by scene_index: "logo", "under-water", ...

struct Picture {
    unsigned w = 0, h = 0;
    std::vector<float> rgb;   // 0..1, top row first
};

bool readPicture(const std::string& path, Picture& out);
// The mean of each f x f block.
Picture boxReduce(const Picture& p, int f);
double meanLuminance(const Picture& p);
double meanAbsDifference(const Picture& a, const Picture& b);

// A time in each scene's span of scene_index, from the committed tracks, so the tests follow
// the timeline when its scenes are re-timed: `fraction` of the way through it (the middle by
// default). False when the tracks name fewer than five scenes.
bool sceneTimes(const std::string& repo, double out[SceneCount], double fraction = 0.5);

} // namespace vtest
