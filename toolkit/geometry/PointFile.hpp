#pragma once
// Point-list text files: the count on the first line, then one "x y z" line per point.
// Camera paths, ribbon paths and the star cross-section are stored this way. Numbers are
// read and written in the classic "C" locale whatever the process locale is.
#include "platform/Math.hpp"
#include "toolkit/geometry/Curve.hpp"
#include <string>
#include <vector>

namespace FW {

// Counts up to this many are honoured even when the file holds fewer points: the missing
// points read as (0, 0, 0). A larger count is believed only as far as the file goes.
const size_t kMaxPaddedPoints = 65536;

// Replaces points with the file's points. Any white space separates numbers; text after
// the last counted point is ignored; once a number fails to read (a coordinate that is
// not a finite number included), the rest stay 0. A missing or unreadable file, or one
// whose first token is no count, gives an empty list. Whatever was wrong is said on
// standard error, naming the file, once per reading.
void readPointFile(const std::string& path, std::vector<Vec3f>& points);
// The same reading without a word: what was wrong goes to problem (empty when nothing).
void readPointFileQuietly(const std::string& path, std::vector<Vec3f>& points, std::string& problem);

// The Catmull-Rom curve (steps per segment) through the file's points times scale, the
// way the scenes evaluate their path files; false, and no curve, when the file holds
// fewer than four points. For work started before the scene reads the file itself.
bool readCatmullRomCurve(const std::string& path, U32 steps, F32 scale, Curve& out);

// Writes the points with 6 significant digits (%g). The file is replaced atomically:
// a save that fails leaves the old file as it was and prints a message. True on success.
bool writePointFile(const std::string& path, const std::vector<Vec3f>& points);

// "Save p": lists[i] goes to prefix + (i + 1) + ".txt", each file replaced whole or not at
// all, and one line on standard output per file says where its points went (or that they
// did not). True when every file was written.
bool writePointFiles(const std::string& prefix, const std::vector<std::vector<Vec3f>>& lists);

// The checks of a file the program wants whole, on the same reading: a count, and that
// many points of three finite numbers each.
// Null when the text is a usable camera path (a count of four or more and that many
// points), else what is wrong with it.
const char* cameraPathProblem(const std::string& text);
// A point-list file that must hold at least minPoints complete points as it claims: false,
// no points and a message naming the file in why when it cannot be read, has no count,
// claims fewer points than minPoints or holds fewer than it claims.
bool readPointFileChecked(const std::string& path, S32 minPoints, std::vector<Vec3f>& points, std::string& why);

// The text writePointFile puts in the file.
std::string formatPointList(const std::vector<Vec3f>& points);
// Parses text laid out as a point-list file; false when there is no leading count.
// problem, if given, says what the reading had to make up or leave out ("" when nothing).
bool parsePointList(const std::string& text, std::vector<Vec3f>& points, std::string* problem = nullptr);

} // namespace FW
