#include "tests/support/ShaderText.hpp"

namespace vtest {

std::string withoutComments(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i)
                if (out[i] != '\n')
                    out[i] = ' ';
            // Steps back one so the loop's ++i lands on the first character after the comment,
            // which may start another comment.
            --i;
        }
    }
    return out;
}

} // namespace vtest
