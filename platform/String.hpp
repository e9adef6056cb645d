#pragma once
// The framework's string: a thin std::string with printf-style formatting.
#include "platform/Types.hpp"
#include <string>

namespace FW {

class String {
public:
    String() = default;
    String(const char* s) : m_str(s ? s : "") {}
    String(const std::string& s) : m_str(s) {}

    // Replaces the contents with the formatted text; returns *this.
    String& setf(const char* fmt, ...);
    String& appendf(const char* fmt, ...);
    static String sprintf(const char* fmt, ...);

    String& operator+=(const String& o) { m_str += o.m_str; return *this; }
    String& operator+=(const char* s) { m_str += s; return *this; }
    String operator+(const String& o) const { return String(m_str + o.m_str); }
    bool operator==(const String& o) const { return m_str == o.m_str; }
    bool operator!=(const String& o) const { return m_str != o.m_str; }
    bool operator==(const char* s) const { return m_str == (s ? s : ""); }

    const char* getPtr() const { return m_str.c_str(); }
    S32 getLength() const { return (S32)m_str.size(); }
    bool isEmpty() const { return m_str.empty(); }
    const std::string& str() const { return m_str; }
    std::string& str() { return m_str; }

private:
    std::string m_str;
};

// The framework's sprintf, used for labels such as "Knob%u.x = %%f".
String sprintf(const char* fmt, ...);

} // namespace FW
