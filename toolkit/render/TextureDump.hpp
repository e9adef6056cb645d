#pragma once
// "Save texture": level 0 of a 2D texture as an 8-bit RGBA PNG. Every class with that
// button calls this one routine.
#include "platform/GL.hpp"
#include "platform/Math.hpp"
#include <string>

namespace FW {

// Reads level 0 of `texture` as RGBA bytes and writes it to `path`, the texture's bottom
// row first (the order GL returns rows in); an existing file is replaced. The image is
// sized from the texture itself, and a texture that is not `expectedSize` is refused
// rather than read into an image of another size. Texture 0 is skipped. Each refusal
// prints one line naming the file and returns false; a failed write returns false and
// leaves the image writer's pending error. Leaves texture 0 bound on the active unit.
bool saveTexturePng(GLuint texture, Vec2i expectedSize, const std::string& path);

} // namespace FW
