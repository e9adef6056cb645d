#pragma once
// One environment variable set for the lifetime of an object.
#include <string>

namespace vtest {

// Sets one environment variable (or, given null, removes it) for the lifetime of the object
// and then puts back what was there: the next test of the same process must not find
// DISPLAY on a server that is gone, or SDL on a driver it did not ask for.
struct ScopedEnv {
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    std::string name, previous;
    bool hadPrevious = false;
};

} // namespace vtest
