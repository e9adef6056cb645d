/*
 * Formats printf-style text into the string: vappend measures the length with vsnprintf on a
 * va_list copy, because a pass consumes the list, then formats into a buffer one byte longer for
 * the terminator. setf clears first; appendf and both sprintf forms add to the text.
 */
#include "platform/String.hpp"
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace FW {

static void vappend(std::string& out, const char* fmt, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // An empty result or a formatting error (negative count) appends nothing.
    if (n <= 0)
        return;
    std::vector<char> buf((size_t)n + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    out.append(buf.data(), (size_t)n);
}

String& String::setf(const char* fmt, ...)
{
    m_str.clear();
    va_list ap;
    va_start(ap, fmt);
    vappend(m_str, fmt, ap);
    va_end(ap);
    return *this;
}

String& String::appendf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vappend(m_str, fmt, ap);
    va_end(ap);
    return *this;
}

String String::sprintf(const char* fmt, ...)
{
    String s;
    va_list ap;
    va_start(ap, fmt);
    vappend(s.m_str, fmt, ap);
    va_end(ap);
    return s;
}

String sprintf(const char* fmt, ...)
{
    String s;
    va_list ap;
    va_start(ap, fmt);
    vappend(s.str(), fmt, ap);
    va_end(ap);
    return s;
}

} // namespace FW
