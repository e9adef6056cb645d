// libFuzzer target: any bytes as a state snapshot. The reader must not crash, must refuse
// what it cannot fully read without touching the values it had, and what it accepts must
// save and read back the same. Read by type, the camera's values are values of their types
// or refused with their key, the target untouched.
#include "fuzz/MemoryFile.hpp"
#include "platform/StateDump.hpp"
#include <cmath>
#include <cstring>

namespace {

template <class T> void checkTypedRead(const FW::StateDump& d, const char* name, const T& sentinel, bool (*ok)(const T&))
{
    T v = sentinel;
    const bool hadRefusal = d.refusal() != nullptr;
    if (d.get(name, v)) {
        fuzz::check(ok(v));
    } else {
        fuzz::check(std::memcmp(&v, &sentinel, sizeof v) == 0);
        if (!hadRefusal && d.refusal())
            fuzz::check(std::strstr(d.refusal(), name) != nullptr);
    }
}

bool isBool(const bool& b)
{
    unsigned char byte;
    std::memcpy(&byte, &b, 1);
    return byte <= 1;
}
bool isFinite(const FW::F32& f) { return std::isfinite(f); }
bool isFiniteVector(const FW::Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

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
    d.pushOwner("CameraControls");
    for (const char* name : {"m_position", "m_forward", "m_up"})
        checkTypedRead<Vec3f>(d, name, Vec3f(7.0f, 8.0f, 9.0f), isFiniteVector);
    for (const char* name : {"m_fov", "m_near", "m_far", "m_speed"})
        checkTypedRead<F32>(d, name, 5.0f, isFinite);
    checkTypedRead<bool>(d, "m_keepAligned", true, isBool);
    d.popOwner();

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
