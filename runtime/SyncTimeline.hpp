#pragma once
// The timeline source: a human-readable text that the timeline tool compiles into the
// binary track files the player reads. The syntax is described at the top of
// rocket/timeline.txt; in short:
//
//   # comment (anywhere; to the end of the line)
//   bpm 138            tempo for rows given in bars (before the first track)
//   beats_per_bar 4    (default 4)
//   track fov          the keys below belong to this track, until the next "track"
//   b16   65  smooth   row as a bar (b16, b31.75), seconds (12.5s) or a plain row (557)
//   557   65           interpolation step|linear|smooth|quadratic, default step
//
// Bars and seconds are rounded to the nearest row (20 rows per second).
#include "runtime/SyncTrack.hpp"
#include <string>
#include <vector>

namespace FW {

struct Timeline {
    // One key list per track, in registration order (SyncTrackCount entries); a track the
    // source does not mention has no keys.
    std::vector<std::vector<TrackKey>> tracks;
};

// Parses the text. On failure returns false with every problem found, one per line, as
// "<sourceName>:<line>: <message>".
bool parseTimeline(const std::string& text, const char* sourceName, Timeline& out, std::string& errors);

// The file of track i: basePath + "_" + name + ".track", as the player builds it.
std::string timelineTrackPath(const char* basePath, S32 trackIndex);

// Writes one file per track, a track without keys as a file holding the count 0.
bool writeTimeline(const Timeline& timeline, const char* basePath, std::string& errors);

// True when every file under basePath holds exactly the keys of the timeline (same rows,
// value bits and types, nothing after the last key); otherwise lists the files that differ.
bool timelineMatchesFiles(const Timeline& timeline, const char* basePath, std::string& differences);

} // namespace FW
