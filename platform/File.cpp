#include "platform/File.hpp"
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace FW {

bool readFileBytes(const std::string& path, std::vector<U8>& out, std::string& error)
{
    out.clear();
    // A pipe, a terminal or a device would block the reader or never end: only regular files
    // are data here. Checked before opening, since opening a pipe already waits for a writer.
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        error = "Cannot read file '" + path + "': it is not a regular file!";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "Cannot open file '" + path + "' for reading!";
        return false;
    }
    U8 buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        error = "Cannot read file '" + path + "'!";
    return ok;
}

bool readWholeFile(const std::string& path, std::vector<U8>& out)
{
    std::string error;
    if (readFileBytes(path, out, error))
        return true;
    setError("%s", error.c_str());
    return false;
}

bool writeFileAtomic(const std::string& path, const void* data, size_t size)
{
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}

const char* const CaptureDirectory = "captures";

bool createParentDirectories(const std::string& path)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return !ec && std::filesystem::is_directory(parent, ec);
}

} // namespace FW
