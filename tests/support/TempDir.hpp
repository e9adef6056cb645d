#pragma once
// A scratch directory for tests that write files.
#include <string>
#include <vector>

namespace vtest {

// The system's folder for temporary files ($TMPDIR, else /tmp).
std::string tempRoot();

// A fresh directory velmora_<tag>_XXXXXX in it, removed with all it holds at the end, or at
// the process's exit when no destructor runs (the child of a death test). One that cannot be
// made fails the test and leaves path empty. Every test that writes files writes them here.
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
