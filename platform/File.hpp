#pragma once
// Whole-file reading. Failure records the pending error "Cannot open file '%s' for reading!".
#include "platform/Types.hpp"
#include <cstdio>
#include <string>
#include <vector>

namespace FW {

// How an open for reading ended.
enum class FileOpen {
    Opened,
    Missing,     // nothing of that name
    NotRegular,  // a folder, a pipe, a device: no data file
    Failed,      // there, but it cannot be opened (permissions, say)
};
// Opens path for binary reading only when it is a regular file. A pipe, a terminal, a
// device or a folder is refused without waiting on it (opening a pipe for reading
// otherwise blocks until someone writes). Every reader of outside data opens its files
// through here. Null unless status is Opened.
FILE* openRegularFile(const std::string& path, FileOpen& status);
// The framework's words for a failed open, naming the file.
std::string openFailureText(const std::string& path, FileOpen status);
// Reads the whole of a regular file; false (and a pending error) when it cannot be opened
// or read, or is not a regular file.
bool readWholeFile(const std::string& path, std::vector<U8>& out);
// The same without shared state, for workers: the error's words go to error instead.
// status, if given, tells a missing file from other failures.
bool readFileBytes(const std::string& path, std::vector<U8>& out, std::string& error, FileOpen* status = nullptr);
// Writes atomically: a temporary file of a fresh name, created exclusively beside the
// target (never through an existing name or link), renamed over the target once every
// byte is written. False when anything failed, a file-size limit included; the temporary
// file is then gone and the old file untouched.
bool writeFileAtomic(const std::string& path, const void* data, size_t size);

// Where the program writes what a person asks it for at run time (screenshots, state
// snapshots), relative to the working directory; git ignores it.
extern const char* const CaptureDirectory;
// Creates the folders above path that do not exist yet; false when one cannot be made.
bool createParentDirectories(const std::string& path);

} // namespace FW
