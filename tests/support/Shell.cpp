/*
 * Runs a command line through system(), putting each NAME=value entry in front of it as shell
 * assignments.
 */
#include "tests/support/Shell.hpp"
#include <cstdlib>
#include <sys/wait.h>

namespace vtest {

int runShell(const std::string& command, const std::vector<std::string>& env)
{
    std::string line;
    for (const std::string& e : env)
        line += e + " ";
    line += command;
    int status = std::system(line.c_str());
    // A signal or any other abnormal end gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vtest
