#pragma once
// State snapshots: values by owner path and name, saved as a small binary file (the
// panel's digit and Alt+digit keys load and save them).
#include "platform/Math.hpp"
#include "platform/Types.hpp"
#include "platform/String.hpp"
#include <map>
#include <string>
#include <vector>

namespace FW {

class StateDump {
public:
    void pushOwner(const String& name);
    void popOwner();
    void set(const String& name, const void* data, size_t size);     // under the current owner path
    bool get(const String& name, void* data, size_t size) const;     // false when absent or of another size
    template <class T> void set(const String& name, const T& v) { set(name, &v, sizeof(T)); }
    template <class T> bool get(const String& name, T& v) const { return get(name, &v, sizeof(T)); }
    // Read by their type: a bool byte other than 0 or 1, or a float that is not a finite
    // number, is no value of the type. It is refused (false, the target untouched) and the
    // first one refused is kept, with its key, for refusal().
    bool get(const String& name, bool& v) const;
    bool get(const String& name, F32& v) const;
    bool get(const String& name, Vec3f& v) const;
    // The first value refused since the snapshot was read ("key: why"), or null.
    const char* refusal() const { return m_refusal.empty() ? nullptr : m_refusal.c_str(); }
    // While checking, the reads write nothing: a first pass over every reader finds a refused
    // value before any of them has taken one.
    void setChecking(bool checking) { m_checking = checking; }
    bool save(const std::string& path) const;
    bool load(const std::string& path);              // false (and unchanged) when missing or damaged
    bool parse(const U8* data, size_t size);         // the same from bytes in memory
    void clear() { m_values.clear(); }

private:
    std::string key(const String& name) const;
    const std::vector<U8>* find(const String& name, size_t size) const;
    bool getFinite(const String& name, F32* v, int count) const;
    bool refuse(const String& name, const std::string& why) const;
    std::vector<std::string> m_owners;
    std::map<std::string, std::vector<U8>> m_values;
    bool m_checking = false;
    mutable std::string m_refusal;
};

} // namespace FW
