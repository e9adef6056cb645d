#pragma once
// Shell command lines run from a test.
#include <string>
#include <vector>

namespace vtest {

// Runs a shell command line with extra environment entries; its exit status.
int runShell(const std::string& command, const std::vector<std::string>& env = {});

} // namespace vtest
