#pragma once
// A recorded camera: key points of position and rotation taken from camera-to-world
// matrices, played back with positions as piecewise cubic Bezier control points (segment
// i uses keys 3i .. 3i + 3) and rotations interpolated spherically between the segment's
// two on-curve keys. Saved as text: the key count, then per key a line "x y z" and a line
// "qx qy qz qw".
#include "toolkit/geometry/Curve.hpp"
#include <string>
#include <vector>

namespace FW {

// Keys a file may hold; a larger count is taken as damage.
const S32 kMaxCameraPathKeys = 1 << 20;

class CameraPath {
public:
    CameraPath() = default;
    explicit CameraPath(const std::string& fileName);

    void addPoint(const Mat4f& cameraToWorld);
    // Prints the count before the removal ("%d\n"), then drops the last key if any.
    void removeLastPoint();
    // False (with a message) when the file cannot be written.
    bool save(const std::string& fileName) const;
    // Replaces the keys with the file's. A file that cannot be opened, a count that is
    // negative or above kMaxCameraPathKeys, or numbers that stop early are reported; the
    // whole keys read before the damage are kept. False on any of these.
    bool load(const std::string& fileName);
    // The camera-to-world matrix at t. t is clamped to the path (before the first key: the
    // first pose; past the last whole segment: the last pose). Fewer than four keys is a
    // caller error that ends the program with a message.
    Mat4f evaluate(F32 t) const;
    Curve toCurve() const;

    std::vector<Vec3f> positions;
    std::vector<Vec4f> rotations;   // unit quaternions (x, y, z, w)
};

Vec3f bezierPoint(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, F32 s);
// The rotation of a 3x3 matrix as a quaternion (x, y, z, w).
Vec4f quaternionFromMatrix(const Mat3f& m);
Mat3f matrixFromQuaternion(const Vec4f& q);
// Spherical interpolation along the shorter arc, normalised; keys that are nearly the
// same, or that are not quite unit length, fall back to a normalised lerp rather than an
// acos outside [-1, 1].
Vec4f slerpQuaternion(Vec4f q0, Vec4f q1, F32 s);

} // namespace FW
