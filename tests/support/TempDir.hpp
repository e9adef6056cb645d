#pragma once
// A scratch directory for tests that write files.
#include <string>
#include <vector>

namespace vtest {

// A fresh directory /tmp/velmora_<tag>_XXXXXX, removed with all it holds at the end. One
// that cannot be made fails the test and leaves path empty.
struct TempDir {
    explicit TempDir(const std::string& tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    // Writes exactly the bytes given (no line end added); the file's path.
    std::string write(const std::string& name, const void* data, size_t size) const;
    std::string write(const std::string& name, const std::string& text) const
    {
        return write(name, text.data(), text.size());
    }
    template <class T> std::string write(const std::string& name, const std::vector<T>& bytes) const
    {
        return write(name, bytes.data(), bytes.size() * sizeof(T));
    }

    // A named pipe nobody writes to: opening it for reading would wait for ever.
    std::string fifo(const std::string& name) const;

    std::string path;
};

} // namespace vtest
