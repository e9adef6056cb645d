#pragma once
// Whole-file reading. Failure records the pending error "Cannot open file '%s' for reading!".
#include "platform/Types.hpp"
#include <string>
#include <vector>

namespace FW {

// Reads the whole of a regular file; false (and a pending error) when it cannot be opened
// or read, or is not a regular file.
bool readWholeFile(const std::string& path, std::vector<U8>& out);
// The same without shared state, for workers: the error's words go to error instead.
bool readFileBytes(const std::string& path, std::vector<U8>& out, std::string& error);
// Writes atomically: a temporary file beside the target, renamed over it on success.
// False when anything failed; the old file is then untouched.
bool writeFileAtomic(const std::string& path, const void* data, size_t size);

// Where the program writes what a person asks it for at run time (screenshots, state
// snapshots), relative to the working directory; git ignores it.
extern const char* const CaptureDirectory;
// Creates the folders above path that do not exist yet; false when one cannot be made.
bool createParentDirectories(const std::string& path);

} // namespace FW
