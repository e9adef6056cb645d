#pragma once
// The camera basis the full-screen marchers (ray-march and height-map scenes) read.
#include "platform/Math.hpp"

namespace FW {
namespace uni {

// horizontal = normalize(f x u), vertical = normalize(horizontal x f); a zero-length vector
// normalises to zero.
void cameraBasis(const Vec3f& forward, const Vec3f& up, Vec3f& horizontal, Vec3f& vertical);

} // namespace uni
} // namespace FW
