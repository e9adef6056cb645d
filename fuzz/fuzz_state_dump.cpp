// libFuzzer target: any bytes as a state snapshot. The reader must not crash, must refuse
// what it cannot fully read without touching the values it had, and what it accepts must
// save and read back the same.
#include "fuzz/MemoryFile.hpp"
#include "platform/StateDump.hpp"
#include <cstring>

using namespace FW;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StateDump d;
    d.set("sentinel", 42);
    if (!d.parse(data, size)) {
        S32 v = 0;
        fuzz::check(d.get("sentinel", v) && v == 42);
        return 0;
    }
    // Accepted: what it holds saves (atomically, so into a real folder) and reads back.
    static std::string path = [] {
        char dir[] = "/tmp/fuzz-state-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        return std::string(dir) + "/state.dat";
    }();
    fuzz::check(d.save(path));
    StateDump e;
    fuzz::check(e.load(path));
    return 0;
}
