/*
 * Sets an environment variable, or removes it for a null value, and restores its earlier value or
 * absence on destruction.
 */
#include "tests/support/ScopedEnv.hpp"
#include <cstdlib>

namespace vtest {

ScopedEnv::ScopedEnv(const std::string& n, const char* value) : name(n)
{
    if (const char* v = std::getenv(name.c_str())) {
        // The value is copied because setenv may invalidate getenv's pointer.
        previous = v;
        hadPrevious = true;
    }
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (hadPrevious)
        setenv(name.c_str(), previous.c_str(), 1);
    else
        unsetenv(name.c_str());
}

} // namespace vtest
