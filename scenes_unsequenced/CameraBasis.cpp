/*
 * Builds a camera's horizontal and vertical screen vectors from its forward and up directions.
 */
#include "scenes_unsequenced/CameraBasis.hpp"

namespace FW {
namespace uni {

void cameraBasis(const Vec3f& forward, const Vec3f& up, Vec3f& horizontal, Vec3f& vertical)
{
    horizontal = cross(forward, up).normalized();
    vertical = cross(horizontal, forward).normalized();
}

} // namespace uni
} // namespace FW
