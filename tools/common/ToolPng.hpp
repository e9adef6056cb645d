#pragma once
// PNG encoding for the data tools that write images.
#include <lodepng.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tool {

// Encodes 8-bit pixels of the given colour type into exactly that colour type: with
// lodepng's automatic choice off, the file format never depends on what the pixels allow.
// Reports a failure on stderr under the tool's name.
inline bool encodePng(const char* tool, const std::vector<uint8_t>& px, unsigned width, unsigned height,
                      LodePNGColorType type, std::string& png)
{
    lodepng::State state;
    state.info_raw.colortype = type;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = type;
    state.info_png.color.bitdepth = 8;
    state.encoder.auto_convert = 0;
    std::vector<unsigned char> bytes;
    unsigned err = lodepng::encode(bytes, px, width, height, state);
    if (err) {
        std::fprintf(stderr, "%s: PNG encoding failed: %s\n", tool, lodepng_error_text(err));
        return false;
    }
    png.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace tool
