#pragma once
// What every data tool does around its own generator: the "[--check] [ARG...]" command
// line, whole-file reading and writing, and the choice between writing a file and
// comparing it with what is already there. Header-only, so that a tool needs no more
// than the include.
#include <cstdio>
#include <cstring>
#include <string>

namespace tool {

// Parses "[--check] [ARG...]": --check anywhere, then at most `count` plain arguments,
// each replacing the default in `positional` at its place. On an unknown option or one
// argument too many it prints "usage: <program> <usage>" and returns false.
inline bool parseCheckArgs(int argc, char** argv, const char* usage, bool& check, const char** positional,
                           int count)
{
    check = false;
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (argv[i][0] == '-' || given == count) {
            std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
            return false;
        } else
            positional[given++] = argv[i];
    }
    return true;
}

// The whole file into data; false when it cannot be opened or a read fails.
inline bool readFile(const std::string& path, std::string& data)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    data.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

inline bool writeFile(const std::string& path, const std::string& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// With check set, compares the file with data and, when it is missing or differs, prints
// "<path> differs" and counts it in differing; otherwise writes the file. False only when
// a write failed (reported on stderr under the tool's name), which ends the tool.
inline bool writeOrCheck(const char* tool, bool check, const std::string& path, const std::string& data,
                         int& differing)
{
    if (check) {
        std::string old;
        if (!readFile(path, old) || old != data) {
            std::printf("%s differs\n", path.c_str());
            ++differing;
        }
        return true;
    }
    if (!writeFile(path, data)) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
        return false;
    }
    return true;
}

} // namespace tool
