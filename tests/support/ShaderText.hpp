#pragma once
// Reading GLSL sources as text, for the tests that check what the shaders declare.
#include <string>

namespace vtest {

// The text with its comments blanked (line ends kept, so line numbers and preprocessor
// lines hold).
std::string withoutComments(const std::string& s);

} // namespace vtest
