#include "toolkit/geometry/MeshData.hpp"
#include <algorithm>
#include "platform/Prefetch.hpp"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace FW {

namespace {

const F32 kTwoPi = 6.2831855f;

// Inverse transpose of the frame matrix (columns N, B, T). A path sample whose tangent
// vanished has a singular frame; its normals would all collapse to zero, so the
// tangent column is rebuilt from the frame's own N x B for the normal matrix.
Mat3f frameNormalMatrix(const CurvePoint& s, Mat3f& F)
{
    F.setCol(0, s.N);
    F.setCol(1, s.B);
    F.setCol(2, s.T);
    Mat3f G = F.transposed().inverted();
    if (G.det() != 0.0f)
        return G;
    Mat3f Fn = F;
    Fn.setCol(2, cross(s.N, s.B).normalized());
    return Fn.transposed().inverted();
}

template <class T>
void appendPadded(std::vector<T>& dst, size_t dstCount, const std::vector<T>& src, size_t srcCount)
{
    if (dst.empty() && src.empty())
        return;
    dst.resize(dstCount);
    size_t take = src.size() < srcCount ? src.size() : srcCount;
    dst.insert(dst.end(), src.begin(), src.begin() + (std::ptrdiff_t)take);
    dst.resize(dstCount + srcCount);
}

} // namespace

std::vector<Vec3i> makeGridTriangles(S32 a, S32 b, bool wrap)
{
    std::vector<Vec3i> tris;
    S32 strips = wrap ? b : b - 1;
    if (a < 2 || strips <= 0)
        return tris;
    tris.reserve((size_t)strips * (size_t)(a - 1) * 2);
    for (S32 i = 0; i < strips; ++i) {
        S32 e = (i + 1) % b;
        for (S32 j = 0; j + 1 < a; ++j) {
            tris.push_back(Vec3i(a * e + j, a * i + j, a * i + j + 1));
            tris.push_back(Vec3i(a * e + j, a * i + j + 1, a * e + j + 1));
        }
    }
    return tris;
}

S32 thinnedGridSample(S32 i, S32 stride, S32 first, S32 last)
{
    if (stride <= 1 || i <= first || i >= last)
        return i;
    return std::max(first, i - i % stride);
}

MeshData sweepSurface(const Curve& profile, const Curve& path)
{
    MeshData m;
    const size_t a = profile.size(), b = path.size();
    m.positions.resize(a * b);
    m.normals.resize(a * b);
    m.aux.resize(a * b);
    m.texCoords.resize(a * b);
    for (size_t r = 0; r < b; ++r) {
        const CurvePoint& s = path[r];
        Mat3f F;
        Mat3f G = frameNormalMatrix(s, F);
        // Columns once per ring: the products below run for every vertex.
        const Vec3f f0 = F.getCol(0), f1 = F.getCol(1), f2 = F.getCol(2);
        const Vec3f g0 = G.getCol(0), g1 = G.getCol(1), g2 = G.getCol(2);
        // The last ring and the last profile point map to 1, not back to 0, so the final
        // strip does not run the texture backwards.
        const F32 u = b > 1 ? (F32)r / (F32)(b - 1) : 0.0f;
        for (size_t k = 0; k < a; ++k) {
            const CurvePoint& p = profile[k];
            const size_t i = r * a + k;
            m.positions[i] = f0 * p.V.x + f1 * p.V.y + f2 * p.V.z + s.V;
            m.normals[i] = (g0 * -p.N.x + g1 * -p.N.y + g2 * -p.N.z).normalized();
            m.aux[i] = (g0 * p.K.x + g1 * p.K.y + g2 * p.K.z + s.K) * 0.5f;
            const F32 v = a > 1 ? (F32)k / (F32)(a - 1) : 0.0f;
            m.texCoords[i] = Vec2f(u, v);
        }
    }
    m.triangles = makeGridTriangles((S32)a, (S32)b, false);
    return m;
}

namespace {

struct SweepJob {
    bool swept = false;
    Curve profile, path;
    MeshData mesh;
};

bool sameCurve(const Curve& a, const Curve& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CurvePoint)) == 0);
}

std::string sweepKey(const std::string& key) { return "sweep:" + key; }

} // namespace

void prefetchSweep(const std::string& key, std::function<bool(Curve& profile, Curve& path)> curves, SweepFunction sweep)
{
    prefetch<SweepJob>(sweepKey(key), [curves, sweep] {
        SweepJob job;
        if (curves(job.profile, job.path)) {
            job.mesh = sweep(job.profile, job.path);
            job.swept = true;
        }
        return job;
    });
}

MeshData takeSweep(const std::string& key, const Curve& profile, const Curve& path, SweepFunction sweep)
{
    SweepJob job;
    if (takePrefetched(sweepKey(key), job) && job.swept && sameCurve(job.profile, profile) && sameCurve(job.path, path))
        return std::move(job.mesh);
    return sweep(profile, path);
}

MeshData surfRev(const Curve& profile, U32 steps)
{
    for (const CurvePoint& p : profile) {
        if (p.V.z != 0.0f || p.T.z != 0.0f || p.N.z != 0.0f) {
            // A caller bug, not a result: report it as a failure.
            std::fflush(stdout);
            std::fprintf(stderr, "surfRev profile curve must be flat on xy plane.\n");
            std::fflush(stderr);
            std::exit(1);
        }
    }
    MeshData m;
    const size_t n = profile.size();
    m.positions.reserve(n * steps);
    m.normals.reserve(n * steps);
    m.aux.reserve(n * steps);
    for (U32 c = 0; c < steps; ++c) {
        Mat3f R = Mat3f::rotation(Vec3f(0, 1, 0), (F32)c * (kTwoPi / (F32)steps));
        for (const CurvePoint& p : profile) {
            m.positions.push_back(R * p.V);
            m.normals.push_back(-(R * p.N));
            m.aux.push_back(R * p.K);
        }
    }
    m.triangles = makeGridTriangles((S32)n, (S32)steps, true);
    return m;
}

void appendMesh(MeshData& target, const MeshData& other)
{
    const size_t n = target.positions.size();
    const size_t k = other.positions.size();
    target.positions.insert(target.positions.end(), other.positions.begin(), other.positions.end());
    appendPadded(target.normals, n, other.normals, k);
    appendPadded(target.aux, n, other.aux, k);
    appendPadded(target.texCoords, n, other.texCoords, k);
    const S32 ofs = (S32)n;
    target.triangles.reserve(target.triangles.size() + other.triangles.size());
    for (const Vec3i& t : other.triangles)
        target.triangles.push_back(Vec3i(t.x + ofs, t.y + ofs, t.z + ofs));
}

void transformMesh(MeshData& mesh, const Mat4f& m)
{
    for (Vec3f& p : mesh.positions)
        p = (m * Vec4f(p, 1.0f)).getXYZ();
    // Only the xyz of the product is the normal: for a matrix with a translation the w
    // of (n, 0) through the inverse transpose is not zero, and normalising all four
    // components together would leave the normal shorter than 1.
    Mat4f nm = m.inverted().transposed();
    for (Vec3f& n : mesh.normals)
        n = -((nm * Vec4f(n, 0.0f)).getXYZ().normalized());
}

void writeMeshObj(std::ostream& out, const MeshData& mesh)
{
    for (const Vec3f& p : mesh.positions)
        out << "v  " << p.x << " " << p.y << " " << p.z << std::endl;
    for (const Vec3f& n : mesh.normals)
        out << "vn " << n.x << " " << n.y << " " << n.z << std::endl;
    out << "vt  0 0 0" << std::endl;
    const size_t numNormals = mesh.normals.size();
    for (const Vec3i& t : mesh.triangles) {
        // A face may name only normals that were written.
        bool withNormals = true;
        for (int c = 0; c < 3; ++c)
            withNormals = withNormals && t[c] >= 0 && (size_t)t[c] < numNormals;
        out << "f  ";
        for (int c = 0; c < 3; ++c) {
            out << t[c] + 1 << "/" << "1";
            if (withNormals)
                out << "/" << t[c] + 1;
            out << " ";
        }
        out << std::endl;
    }
}

} // namespace FW
