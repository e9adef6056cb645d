/*
 * Keeps a camera path as parallel lists of key positions and unit quaternions, and turns it into
 * poses. Keys are taken four at a time with shared ends, so segment k uses keys 3k to 3k + 3: its
 * position is a cubic Bezier of all four keys, and its rotation a slerp between the two ends. save
 * and load use a text format: the key count, then per key a line of position and a line of
 * quaternion (x, y, z, w). load replaces the current keys, and addPoint and removeLastPoint keep
 * both lists the same length.
 */
#include "toolkit/geometry/CameraPath.hpp"
#include "platform/File.hpp"
#include "platform/Types.hpp"
#include <cmath>
#include <fstream>
#include <sstream>

namespace FW {

CameraPath::CameraPath(const std::string& fileName) { load(fileName); }

// Branches on the trace, else on the largest diagonal term, so S never nears zero; the identity
// has trace 3 and S = 4, and gives (0, 0, 0, 1) with w last.
Vec4f quaternionFromMatrix(const Mat3f& m)
{
    F32 m00 = m(0, 0), m11 = m(1, 1), m22 = m(2, 2);
    F32 trace = m00 + m11 + m22;
    Vec4f q;
    if (trace > 0.0f) {
        F32 S = 2.0f * std::sqrt(trace + 1.0f), inv = 1.0f / S;
        q = Vec4f((m(2, 1) - m(1, 2)) * inv, (m(0, 2) - m(2, 0)) * inv, (m(1, 0) - m(0, 1)) * inv, S / 4.0f);
    } else if (m00 > m11 && m00 > m22) {
        F32 S = 2.0f * std::sqrt(1.0f + m00 - m11 - m22), inv = 1.0f / S;
        q = Vec4f(S / 4.0f, (m(0, 1) + m(1, 0)) * inv, (m(0, 2) + m(2, 0)) * inv, (m(2, 1) - m(1, 2)) * inv);
    } else if (m11 > m22) {
        F32 S = 2.0f * std::sqrt(1.0f + m11 - m00 - m22), inv = 1.0f / S;
        q = Vec4f((m(0, 1) + m(1, 0)) * inv, S / 4.0f, (m(1, 2) + m(2, 1)) * inv, (m(0, 2) - m(2, 0)) * inv);
    } else {
        F32 S = 2.0f * std::sqrt(1.0f + m22 - m00 - m11), inv = 1.0f / S;
        q = Vec4f((m(0, 2) + m(2, 0)) * inv, (m(1, 2) + m(2, 1)) * inv, S / 4.0f, (m(1, 0) - m(0, 1)) * inv);
    }
    return q;
}

Mat3f matrixFromQuaternion(const Vec4f& q)
{
    // Assumes a unit quaternion in the same x, y, z, w order quaternionFromMatrix produces.
    F32 x = q.x, y = q.y, z = q.z, w = q.w;
    Mat3f m;
    m(0, 0) = 1 - 2 * (y * y + z * z);
    m(0, 1) = 2 * (x * y - z * w);
    m(0, 2) = 2 * (x * z + y * w);
    m(1, 0) = 2 * (x * y + z * w);
    m(1, 1) = 1 - 2 * (x * x + z * z);
    m(1, 2) = 2 * (y * z - x * w);
    m(2, 0) = 2 * (x * z - y * w);
    m(2, 1) = 2 * (y * z + x * w);
    m(2, 2) = 1 - 2 * (x * x + y * y);
    return m;
}

Vec4f slerpQuaternion(Vec4f q0, Vec4f q1, F32 s)
{
    F32 d = q0.dot(q1);
    // Flipping one key when the dot product is negative takes the shorter of the two arcs between
    // the same rotations.
    if (d < 0.0f) {
        q0 = -q0;
        d = -d;
    }
    Vec4f q;
    // Keys read back from a file are unit only to six digits, so d can pass 1; near 1 the
    // sine below vanishes as well.
    if (d > 0.9995f) {
        q = q0 + (q1 - q0) * s;
    } else {
        F32 theta = std::acos(d);
        F32 st = std::sin(theta);
        q = (q0 * std::sin((1.0f - s) * theta) + q1 * std::sin(s * theta)) / st;
    }
    return q.normalized();
}

Vec3f bezierPoint(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, F32 s)
{
    F32 r = 1.0f - s;
    // The Bernstein weights sum to 1: s = 0 gives p0 and s = 1 gives p3, while p1 and p2 only
    // shape the curve.
    return p0 * (r * r * r) + p1 * (3.0f * r * r * s) + p2 * (3.0f * r * s * s) + p3 * (s * s * s);
}

void CameraPath::addPoint(const Mat4f& cameraToWorld)
{
    // Translation comes from column 3, rotation from the upper 3 × 3 block.
    positions.push_back(Vec3f(cameraToWorld(0, 3), cameraToWorld(1, 3), cameraToWorld(2, 3)));
    rotations.push_back(quaternionFromMatrix(cameraToWorld.getXYZ()));
}

void CameraPath::removeLastPoint()
{
    // Prints the key count before removing.
    printf("%d\n", (int)positions.size());
    if (!positions.empty()) {
        positions.pop_back();
        rotations.pop_back();
    }
}

bool CameraPath::save(const std::string& fileName) const
{
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    out << positions.size() << "\n";
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vec3f& p = positions[i];
        const Vec4f& q = rotations[i];
        // Written with the stream's default six significant digits.
        out << p.x << " " << p.y << " " << p.z << "\n" << q.x << " " << q.y << " " << q.z << " " << q.w << "\n";
    }
    out.close();
    // Checked after close, so both a failed open and a failed write report false.
    if (out.fail()) {
        printf("CameraPath: could not write %s\n", fileName.c_str());
        return false;
    }
    return true;
}

bool CameraPath::load(const std::string& fileName)
{
    // Cleared first, so a failed load leaves no keys, or, on a file that ends early, the keys read
    // before it ended.
    positions.clear();
    rotations.clear();
    std::vector<U8> bytes;
    std::string error;
    if (!readFileBytes(fileName, bytes, error)) {
        printf("CameraPath: could not open %s\n", fileName.c_str());
        return false;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    long long n = -1;
    in >> n;
    // The count is read wide and bounded by kMaxCameraPathKeys, so a negative or oversized count
    // is rejected.
    if (!in || n < 0 || n > kMaxCameraPathKeys) {
        printf("CameraPath: %s does not start with a key count from 0 to %d\n", fileName.c_str(), kMaxCameraPathKeys);
        return false;
    }
    for (long long i = 0; i < n; ++i) {
        Vec3f p;
        Vec4f q;
        in >> p.x >> p.y >> p.z >> q.x >> q.y >> q.z >> q.w;
        if (!in) {
            printf("CameraPath: %s ends after %lld of its %lld keys\n", fileName.c_str(), i, n);
            return false;
        }
        positions.push_back(p);
        rotations.push_back(q);
    }
    return true;
}

Mat4f CameraPath::evaluate(F32 t) const
{
    S32 n = (S32)positions.size();
    if (n < 4)
        fail("CameraPath::evaluate needs at least 4 key points, the path has %d", n);
    // Before the start (a NaN included) the first pose; far past the end, the last.
    if (!(t >= 0.0f))
        t = 0.0f;
    // Together with the check above, this clamps t to [0, n]; values past the last whole segment
    // are handled below.
    if (t > (F32)n)
        t = (F32)n;
    // The integer part picks segment k and the fraction is its parameter: with 7 keys, t = 1.5
    // gives first = 3 and s = 0.5, blending keys 3 to 6.
    S32 k = (S32)t;
    F32 s = t - (F32)k;
    S32 first = 3 * k;
    // A segment that would need key first + 3 at or past n falls back to the last four keys at s =
    // 1: with 7 keys, t = 2 gives first = 6, so keys 3 to 6 are used and the pose is key 6's.
    if (first + 3 >= n) {
        first = n - 4;
        s = 1.0f;
    }
    Vec3f P = bezierPoint(positions[first], positions[first + 1], positions[first + 2], positions[first + 3], s);
    // The rotation uses only the segment's end keys; the rotations of the two inner keys are never
    // read.
    Vec4f q = slerpQuaternion(rotations[first], rotations[first + 3], s);
    Mat4f m(matrixFromQuaternion(q));
    // The position goes in column 3, the column addPoint reads it from.
    m.setCol(3, Vec4f(P, 1.0f));
    return m;
}

Curve CameraPath::toCurve() const { return evalBezier(positions, 100, false, 0.0f, 0.0f); }

} // namespace FW
