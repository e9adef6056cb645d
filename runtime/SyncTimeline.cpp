/*
 * Turns a text timeline into per-track key lists, writes them as one track file per sync track,
 * and checks existing files against a parsed timeline. parseTimeline reads the text line by line:
 * optional bpm and beats_per_bar lines, then a "track <name>" block per track, each followed by
 * "row value [type]" keys. Rows may be given as whole rows, bars or seconds, and all are converted
 * to integer rows. Each error is appended to the caller's string and parsing goes on, so one pass
 * reports every problem. writeTimeline and timelineMatchesFiles both name their files through
 * timelineTrackPath and require exactly one key list per track.
 */
#include "runtime/SyncTimeline.hpp"
#include "runtime/SyncTracks.hpp"
#include "platform/File.hpp"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FW {

namespace {

// Error collector: errors refers to the caller's string and is only appended to, line is the
// 1-based line being parsed, and failed stays set once any error has been reported.
struct Parser {
    const char* sourceName;
    std::string& errors;
    S32 line = 0;
    bool failed = false;

    void error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

void Parser::error(const char* fmt, ...)
{
    char msg[512];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts an over-long message to fit the buffer. Each entry reads "source:line:
    // message", for example "timeline:12: unknown track 'x'".
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    char head[300];
    std::snprintf(head, sizeof head, "%s:%d: ", sourceName, (int)line);
    errors += head;
    errors += msg;
    errors += '\n';
    failed = true;
}

// Splits on spaces, tabs and carriage returns, so CRLF text parses like LF text, and runs of
// separators yield no empty words.
std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// A whole word as a finite double; false for anything else ("1e999", "nan", "12x").
bool parseNumber(const std::string& word, F64& out)
{
    if (word.empty())
        return false;
    // errno is cleared so that an ERANGE seen afterwards can only come from this strtod. The end
    // test rejects trailing text, and the finite test rejects the inf and nan that strtod itself
    // accepts.
    errno = 0;
    char* end = nullptr;
    F64 v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool parseKeyType(const std::string& word, S32& type)
{
    // The position in this list is the number stored as the key's type: step 0, linear 1, smooth
    // 2, quadratic 3.
    static const char* const names[] = {"step", "linear", "smooth", "quadratic"};
    for (S32 i = 0; i < 4; ++i)
        if (word == names[i]) {
            type = i;
            return true;
        }
    return false;
}

} // namespace

bool parseTimeline(const std::string& text, const char* sourceName, Timeline& out, std::string& errors)
{
    Parser p{sourceName ? sourceName : "timeline", errors};
    // Every track starts with an empty list, so a track the text never names is written as empty.
    // seen and firstLine catch a second block for the same track and report the line where the
    // first block began.
    out.tracks.assign(SyncTrackCount, std::vector<TrackKey>());
    std::vector<bool> seen(SyncTrackCount, false);
    std::vector<S32> firstLine(SyncTrackCount, 0);
    F64 bpm = 0.0;
    F64 beatsPerBar = 4.0;
    S32 current = -1;          // index of the track block we are in
    bool inTrackBlock = false; // also true inside a rejected block, whose keys are skipped

    size_t pos = 0;
    // Looping while pos <= size also handles a last line without a newline. A trailing newline
    // adds one empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string lineText = text.substr(pos, end - pos);
        pos = end + 1;
        ++p.line;

        // Everything from '#' on is a comment, even a '#' inside a word.
        size_t hash = lineText.find('#');
        if (hash != std::string::npos)
            lineText.resize(hash);
        std::vector<std::string> w = splitWords(lineText);
        if (w.empty())
            continue;

        if (w[0] == "bpm" || w[0] == "beats_per_bar") {
            F64 v = 0.0;
            // These lines must come before the first track because bar rows use bpm and
            // beatsPerBar as they stand when each key is read. Accepted values are above zero and
            // at most 10000.
            if (inTrackBlock)
                p.error("'%s' must come before the first track", w[0].c_str());
            else if (w.size() != 2 || !parseNumber(w[1], v) || !(v > 0.0) || v > 10000.0)
                p.error("'%s' takes one positive number", w[0].c_str());
            else if (w[0] == "bpm")
                bpm = v;
            else
                beatsPerBar = v;
            continue;
        }

        if (w[0] == "track") {
            // A track line opens a block even when it is rejected. current then stays -1, so the
            // keys that follow are still checked and reported but not stored, and they do not each
            // raise "key before the first 'track' line".
            inTrackBlock = true;
            current = -1;
            if (w.size() != 2) {
                p.error("'track' takes one track name");
                continue;
            }
            S32 index = findSyncTrackIndex(w[1].c_str());
            if (index < 0) {
                p.error("unknown track '%s'", w[1].c_str());
                continue;
            }
            if (seen[index]) {
                p.error("track '%s' already has its block at line %d", w[1].c_str(), (int)firstLine[index]);
                continue;
            }
            seen[index] = true;
            firstLine[index] = p.line;
            current = index;
            continue;
        }

        // A key: row value [type]
        if (!inTrackBlock) {
            p.error("key before the first 'track' line");
            continue;
        }
        if (w.size() < 2 || w.size() > 3) {
            p.error("a key is: row value [step|linear|smooth|quadratic]");
            continue;
        }
        const std::string& rowWord = w[0];
        F64 exactRow = 0.0;
        bool rowOk = false;
        // With bpm 120 and 4 beats per bar, "b2" is 2 * 4 * 60 / 120 = 4 seconds, or 4 *
        // SyncRowsPerSecond rows before rounding. A word starting with 'b' is always read as bars,
        // so "b1s" fails as a bar number.
        if (rowWord[0] == 'b') {
            F64 bars = 0.0;
            if (bpm <= 0.0)
                p.error("row '%s' is in bars, but no 'bpm' line came first", rowWord.c_str());
            else if (!parseNumber(rowWord.substr(1), bars))
                p.error("bad bar number '%s'", rowWord.c_str());
            else {
                exactRow = bars * beatsPerBar * 60.0 / bpm * SyncRowsPerSecond;
                rowOk = true;
            }
        } else if (rowWord.back() == 's') {
            F64 seconds = 0.0;
            if (!parseNumber(rowWord.substr(0, rowWord.size() - 1), seconds))
                p.error("bad time in seconds '%s'", rowWord.c_str());
            else {
                exactRow = seconds * SyncRowsPerSecond;
                rowOk = true;
            }
        } else {
            F64 r = 0.0;
            // Plain rows must be whole, so "12.5" is an error. Bar and second rows may fall
            // between rows and are rounded to the nearest one.
            if (!parseNumber(rowWord, r) || r != std::floor(r))
                p.error("bad row '%s' (a whole row, b<bar> or <seconds>s)", rowWord.c_str());
            else {
                exactRow = r;
                rowOk = true;
            }
        }
        F64 rounded = std::round(exactRow);
        // The row must fit the S32 a key holds. The test is written so that a NaN would fail it
        // too.
        if (rowOk && !(rounded >= (F64)INT32_MIN && rounded <= (F64)INT32_MAX)) {
            p.error("row '%s' lies outside the rows a track file holds", rowWord.c_str());
            rowOk = false;
        }

        F64 value = 0.0;
        // The value must also stay finite as a float: "1e39" parses as a double, but strtof gives
        // infinity, so it is rejected.
        bool valueOk = parseNumber(w[1], value) && std::isfinite(std::strtof(w[1].c_str(), nullptr));
        if (!valueOk)
            p.error("bad value '%s' (a finite number)", w[1].c_str());

        S32 type = (S32)KeyType::Step;
        // A bad type marks the whole key unusable, so the key is dropped even though its row and
        // value parsed.
        if (w.size() == 3 && !parseKeyType(w[2], type)) {
            p.error("unknown interpolation '%s' (step, linear, smooth or quadratic)", w[2].c_str());
            valueOk = false;
        }
        // Every field above is checked for each key, so all of a line's bad fields are reported.
        // Only a key whose parts all passed, in an accepted block, is stored.
        if (!rowOk || !valueOk || current < 0)
            continue;

        std::vector<TrackKey>& keys = out.tracks[current];
        S32 row = (S32)rounded;
        // Rows must strictly increase within a block. The comparison is made after rounding, so
        // two second-based rows that round to the same row collide.
        if (!keys.empty() && row <= keys.back().row) {
            p.error("row %d ('%s') does not come after the previous key's row %d", (int)row,
                    rowWord.c_str(), (int)keys.back().row);
            continue;
        }
        // The value is parsed as written, then rounded to the file's single precision once.
        keys.push_back(TrackKey{row, (F32)std::strtof(w[1].c_str(), nullptr), type});
    }
    return !p.failed;
}

std::string timelineTrackPath(const char* basePath, S32 trackIndex)
{
    // A null basePath gives a name starting with '_'. For example, basePath "sync" and a track
    // named <name> give "sync_<name>.track". trackIndex must lie in 0..SyncTrackCount-1.
    std::string path = basePath ? basePath : "";
    path += "_";
    path += g_syncTrackNames[trackIndex];
    path += ".track";
    return path;
}

bool writeTimeline(const Timeline& timeline, const char* basePath, std::string& errors)
{
    if ((S32)timeline.tracks.size() != SyncTrackCount) {
        errors += "timeline does not hold one key list per track\n";
        return false;
    }
    bool ok = true;
    // Every track gets a file, an empty one passed as nullptr with count 0. A failure does not
    // stop the loop, so errors lists each file that could not be written.
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        std::string path = timelineTrackPath(basePath, i);
        const std::vector<TrackKey>& keys = timeline.tracks[i];
        if (!writeTrackFile(path.c_str(), keys.empty() ? nullptr : keys.data(), keys.size())) {
            errors += path + ": could not be written\n";
            ok = false;
        }
    }
    return ok;
}

bool timelineMatchesFiles(const Timeline& timeline, const char* basePath, std::string& differences)
{
    if ((S32)timeline.tracks.size() != SyncTrackCount) {
        differences += "timeline does not hold one key list per track\n";
        return false;
    }
    bool same = true;
    for (S32 i = 0; i < SyncTrackCount; ++i) {
        std::string path = timelineTrackPath(basePath, i);
        const std::vector<TrackKey>& want = timeline.tracks[i];

        long size = -1;
        FileOpen status;
        // The size is measured through openRegularFile, so a directory or other non-regular file
        // is reported as such; any other failure to open or seek is reported as missing.
        if (FILE* f = openRegularFile(path, status)) {
            if (std::fseek(f, 0, SEEK_END) == 0)
                size = std::ftell(f);
            std::fclose(f);
        }
        if (size < 0) {
            differences += path + (status == FileOpen::NotRegular ? ": not a regular file\n" : ": missing\n");
            same = false;
            continue;
        }

        // keys starts as nullptr, so the free below does nothing when the read left no array.
        SyncTrack track = {nullptr, nullptr, 0};
        S32 result = readTrackFile(&track, path.c_str());
        // A file matches only if it was read as TrackFile_Read, its byte size is 8 plus 9 per
        // expected key, and each key's row, type and value bits agree. memcmp compares the float's
        // bits, so 0.0 and -0.0 count as different.
        bool match = result == TrackFile_Read && (U64)size == 8 + 9 * (U64)want.size() &&
                     track.keyCount == want.size();
        for (size_t k = 0; match && k < want.size(); ++k)
            match = track.keys[k].row == want[k].row && track.keys[k].type == want[k].type &&
                    std::memcmp(&track.keys[k].value, &want[k].value, sizeof(F32)) == 0;
        std::free(track.keys);
        if (!match) {
            differences += path + ": differs from the timeline source\n";
            same = false;
        }
    }
    return same;
}

} // namespace FW
