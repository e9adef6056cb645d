// Compiles the human-readable timeline into one binary track file per track.
//
//   tool_timeline [--check] [SOURCE [BASEPATH]]
//
// SOURCE defaults to rocket/timeline.txt and BASEPATH to rocket/sync (run from the
// repository root), so the files land where the program reads them. --check writes
// nothing and fails when the files under BASEPATH differ from what SOURCE gives.
#include "runtime/SyncTimeline.hpp"
#include "tools/common/ToolFiles.hpp"

#include <cstdio>
#include <string>

using namespace FW;

int main(int argc, char** argv)
{
    bool check = false;
    const char* positional[2] = {"rocket/timeline.txt", "rocket/sync"};
    if (!tool::parseCheckArgs(argc, argv, "[--check] [SOURCE [BASEPATH]]", check, positional, 2))
        return 2;
    const char* source = positional[0];
    const char* basePath = positional[1];

    std::string text;
    if (!tool::readFile(source, text)) {
        std::fprintf(stderr, "%s: cannot be read\n", source);
        return 1;
    }
    Timeline timeline;
    std::string errors;
    if (!parseTimeline(text, source, timeline, errors)) {
        std::fputs(errors.c_str(), stderr);
        return 1;
    }

    size_t keyed = 0;
    size_t keys = 0;
    for (const std::vector<TrackKey>& t : timeline.tracks) {
        keyed += t.empty() ? 0 : 1;
        keys += t.size();
    }

    if (check) {
        std::string differences;
        if (!timelineMatchesFiles(timeline, basePath, differences)) {
            std::fputs(differences.c_str(), stderr);
            std::fprintf(stderr, "track files under %s are out of date: rerun %s %s %s\n", basePath,
                         argv[0], source, basePath);
            return 1;
        }
        std::printf("%s: %zu tracks (%zu with keys, %zu keys) match %s_*.track\n", source,
                    timeline.tracks.size(), keyed, keys, basePath);
        return 0;
    }
    if (!writeTimeline(timeline, basePath, errors)) {
        std::fputs(errors.c_str(), stderr);
        return 1;
    }
    std::printf("%s: wrote %zu track files (%zu with keys, %zu keys) to %s_*.track\n", source,
                timeline.tracks.size(), keyed, keys, basePath);
    return 0;
}
