#pragma once
// Where the repository is, for tests that read its committed files.
#include <string>

namespace vtest {

// The repository root (the program's usual working directory). Inline, because only the
// test executables carry VELMORA_SOURCE_DIR.
inline std::string sourceDir()
{
#ifdef VELMORA_SOURCE_DIR
    return VELMORA_SOURCE_DIR;
#else
    return ".";
#endif
}

} // namespace vtest
