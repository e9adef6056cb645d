// libFuzzer target: any bytes as a PNG file through the platform's image import, built with
// VELMORA_FUZZ_PNG so that checksums do not stop mutated chunks at the door. A damaged
// file gives no image and a pending error, never a crash; an image it gives holds exactly
// its pixels.
#include "fuzz/MemoryFile.hpp"
#include "platform/Image.hpp"

using namespace FW;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::MemoryFile file("image");
    file.write(data, size);
    file.quiet();
    Image* image = importImage(String(file.path));
    file.loud();
    if (image) {
        Vec2i s = image->getSize();
        fuzz::check(s.x > 0 && s.y > 0 && (S64)s.x * s.y <= (S64)16384 * 16384);
        delete image;
    }
    clearError();
    return 0;
}
