#pragma once
// State snapshots: values by owner path and name, saved as a small binary file (the
// panel's digit and Alt+digit keys load and save them).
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
    bool save(const std::string& path) const;
    bool load(const std::string& path);              // false (and unchanged) when missing or damaged
    bool parse(const U8* data, size_t size);         // the same from bytes in memory
    void clear() { m_values.clear(); }

private:
    std::string key(const String& name) const;
    std::vector<std::string> m_owners;
    std::map<std::string, std::vector<U8>> m_values;
};

} // namespace FW
