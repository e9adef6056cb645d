#pragma once
// Whole-file reading. Failure records the pending error "Cannot open file '%s' for %s!".
#include "platform/Types.hpp"
#include <string>
#include <vector>

namespace FW {

// Reads the whole file; false (and a pending error) when it cannot be opened.
bool readWholeFile(const std::string& path, std::vector<U8>& out);
// Writes atomically: a temporary file beside the target, renamed over it on success.
// False when anything failed; the old file is then untouched.
bool writeFileAtomic(const std::string& path, const void* data, size_t size);

} // namespace FW
