// The committed data of the space scene: the two ribbon paths, the six sky-box faces, the
// two scrolling background images and the head mesh. Each is checked for what the scene
// relies on (counts, sizes, formats, seams, closedness, outward normals, equal triangle
// areas, symmetry) and for being exactly what its tool writes.
#include "tools/head/HeadMesh.hpp"
#include "tools/ribbons/RibbonPaths.hpp"
#include "tools/skybox/Sky.hpp"

#include "platform/Mesh.hpp"
#include "platform/Types.hpp"
#include "toolkit/geometry/PointFile.hpp"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace FW;

namespace {

const char* kHeadObj = "assets/kalsera/kalsera5.obj";
const char* kHeadMtl = "assets/kalsera/kalsera5.mtl";

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string ribbonPath(int i) { return "assets/space_ribbon_path_" + std::to_string(i) + ".txt"; }

// An 8-bit PNG decoded to RGB, with the colour type the file itself stores.
struct Png {
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    LodePNGColorType type = LCT_GREY;
    unsigned depth = 0;
    bool ok = false;
    int at(unsigned x, unsigned y, int c) const { return px[((size_t)y * w + x) * 3 + c]; }
};

Png loadPng(const std::string& path)
{
    Png p;
    std::vector<unsigned char> file;
    if (lodepng::load_file(file, path) || file.empty())
        return p;
    lodepng::State state;
    if (lodepng_inspect(&p.w, &p.h, &state, file.data(), file.size()))
        return p;
    p.type = state.info_png.color.colortype;
    p.depth = state.info_png.color.bitdepth;
    p.ok = lodepng::decode(p.px, p.w, p.h, file, LCT_RGB, 8) == 0;
    return p;
}

int pixelDiff(const Png& a, unsigned ax, unsigned ay, const Png& b, unsigned bx, unsigned by)
{
    int d = 0;
    for (int c = 0; c < 3; ++c)
        d += std::abs(a.at(ax, ay, c) - b.at(bx, by, c));
    return d;
}

// GL's choice of cube face and texel for a direction (the major axis rule), written
// independently of the tool so that a face stored in the wrong orientation shows up.
struct Texel {
    int face;
    unsigned x, y;
};
Texel sampleCube(double rx, double ry, double rz, unsigned n)
{
    double ax = std::fabs(rx), ay = std::fabs(ry), az = std::fabs(rz), sc, tc, ma;
    int face;
    if (ax >= ay && ax >= az) {
        ma = ax;
        face = rx > 0 ? 0 : 1;
        sc = rx > 0 ? -rz : rz;
        tc = -ry;
    } else if (ay >= az) {
        ma = ay;
        face = ry > 0 ? 2 : 3;
        sc = rx;
        tc = ry > 0 ? rz : -rz;
    } else {
        ma = az;
        face = rz > 0 ? 4 : 5;
        sc = rz > 0 ? rx : -rx;
        tc = -ry;
    }
    double s = (sc / ma + 1) * 0.5, t = (tc / ma + 1) * 0.5;
    return {face, std::min(n - 1, (unsigned)(s * n)), std::min(n - 1, (unsigned)(t * n))};
}

const std::vector<Png>& cubeFaces()
{
    static std::vector<Png> faces = [] {
        std::vector<Png> f;
        for (int i = 0; i < 6; ++i)
            f.push_back(loadPng("assets/skybox/" + std::to_string(i) + ".png"));
        return f;
    }();
    return faces;
}

struct D3 {
    double x, y, z;
};
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 crossOf(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dotOf(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 toD3(const Vec3f& v) { return {v.x, v.y, v.z}; }

const MeshBase* headMesh()
{
    static std::unique_ptr<MeshBase> mesh(importMesh(kHeadObj));
    return mesh.get();
}

} // namespace

// ---- ribbon paths ------------------------------------------------------------------------

TEST(AssetsSpace, RibbonPathsAreLoopsAroundTheHeadInTheCanonicalFormat)
{
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(ribbonPath(i));
        std::vector<Vec3f> points;
        readPointFile(ribbonPath(i), points);
        ASSERT_GE(points.size(), 4u); // the curve evaluator's minimum
        EXPECT_LE(points.size(), 16u);
        // A save from the scene rewrites unedited paths byte for byte.
        EXPECT_EQ(formatPointList(points), readText(ribbonPath(i)));
        double turned = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const Vec3f& p = points[k];
            double r = std::sqrt((double)p.x * p.x + (double)p.z * p.z);
            // Outside the head (about 1,200 units) but close enough to be near it.
            EXPECT_GT(r, 1300.0) << "point " << k;
            EXPECT_LT(r, 2600.0) << "point " << k;
            EXPECT_LT(std::fabs(p.y), 1800.0) << "point " << k;
            if (k > 0) {
                const Vec3f& q = points[k - 1];
                Vec3f d = p - q;
                EXPECT_GT(d.length(), 300.0f) << "points " << k - 1 << " and " << k << " nearly coincide";
                double a = std::atan2((double)p.x, (double)p.z) - std::atan2((double)q.x, (double)q.z);
                while (a > 3.14159265358979)
                    a -= 2 * 3.14159265358979;
                while (a < -3.14159265358979)
                    a += 2 * 3.14159265358979;
                turned += a;
            }
        }
        // The loop goes most of the way round the head, one way.
        EXPECT_GT(std::fabs(turned) * 180 / 3.14159265358979, 270.0);
        EXPECT_EQ(ribbons::ribbonPathText(i), readText(ribbonPath(i)))
            << "stale: run build/tools/ribbons/tool_ribbons";
    }
}

// ---- sky box -----------------------------------------------------------------------------

TEST(AssetsSpace, CubeFacesAreSquareEqualRgbAndDarkWithStars)
{
    const std::vector<Png>& f = cubeFaces();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("assets/skybox/" + std::to_string(i) + ".png");
        ASSERT_TRUE(f[i].ok);
        EXPECT_EQ(f[i].w, 512u);
        EXPECT_EQ(f[i].h, 512u);
        EXPECT_EQ(f[i].type, LCT_RGB);
        EXPECT_EQ(f[i].depth, 8u);
        double mean = 0;
        int stars = 0;
        for (unsigned y = 0; y < f[i].h; ++y)
            for (unsigned x = 0; x < f[i].w; ++x) {
                int lum = f[i].at(x, y, 0) + f[i].at(x, y, 1) + f[i].at(x, y, 2);
                mean += lum / 3.0;
                stars += lum > 3 * 170;
            }
        mean /= (double)f[i].w * f[i].h;
        EXPECT_GT(mean, 4.0);  // not black: faint clouds
        EXPECT_LT(mean, 70.0); // but night
        EXPECT_GT(stars, 100);
    }
}

// Sampling straight across each of the twelve cube edges, as seamless cube filtering does,
// must differ no more than sampling two neighbouring texels inside a face. A face stored
// turned or mirrored puts unrelated texels side by side there.
TEST(AssetsSpace, CubeFacesJoinWithoutSeamsInGlOrientation)
{
    const std::vector<Png>& f = cubeFaces();
    for (const Png& p : f)
        ASSERT_TRUE(p.ok && p.w == 512 && p.h == 512);
    const unsigned n = 512;
    const double step = 2.0 / n; // one texel at the edge, in face coordinates
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            for (int signs = 0; signs < 4; ++signs) {
                double sa = signs & 1 ? -1 : 1, sb = signs & 2 ? -1 : 1;
                int c = 3 - a - b;
                double across = 0, inside = 0;
                int samples = 0;
                for (int k = 0; k < 400; ++k) {
                    double u = -0.98 + 1.96 * (k + 0.5) / 400;
                    // Points just either side of the edge, and one texel further into face a.
                    double pa[3], pb[3], pi[3];
                    for (int q = 0; q < 3; ++q)
                        pa[q] = pb[q] = pi[q] = 0;
                    pa[a] = sa;
                    pa[b] = sb * (1 - 0.5 * step);
                    pb[a] = sa * (1 - 0.5 * step);
                    pb[b] = sb;
                    pi[a] = sa;
                    pi[b] = sb * (1 - 1.5 * step);
                    pa[c] = pb[c] = pi[c] = u;
                    Texel ta = sampleCube(pa[0], pa[1], pa[2], n), tb = sampleCube(pb[0], pb[1], pb[2], n),
                          ti = sampleCube(pi[0], pi[1], pi[2], n);
                    ASSERT_NE(ta.face, tb.face);
                    ASSERT_EQ(ta.face, ti.face);
                    across += pixelDiff(f[ta.face], ta.x, ta.y, f[tb.face], tb.x, tb.y);
                    inside += pixelDiff(f[ta.face], ta.x, ta.y, f[ti.face], ti.x, ti.y);
                    ++samples;
                }
                across /= samples;
                inside /= samples;
                EXPECT_LE(across, 1.5 * inside + 3.0)
                    << "edge between axes " << a << " (" << sa << ") and " << b << " (" << sb << ")";
            }
}

// The background track scrolls both images sideways, so each must be 16:9, modest in size
// (decoded at start-up) and join its right edge to its left edge like any two neighbouring
// columns. The soft nebula may be magnified; the stars are drawn for a 4K screen, where
// a magnified point shows.
TEST(AssetsSpace, BackgroundImagesAreWideRgbAndWrapHorizontally)
{
    struct Case { const char* name; unsigned minW, maxW; };
    for (const Case& c : {Case{"assets/skybox/nebula.png", 1024, 1280}, Case{"assets/skybox/starfield.png", 3840, 3840}}) {
        SCOPED_TRACE(c.name);
        Png p = loadPng(c.name);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.w * 9, p.h * 16);
        EXPECT_GE(p.w, c.minW);
        EXPECT_LE(p.w, c.maxW);
        EXPECT_EQ(p.type, LCT_RGB);
        EXPECT_EQ(p.depth, 8u);
        double wrap = 0, neighbour = 0;
        for (unsigned y = 0; y < p.h; ++y) {
            wrap += pixelDiff(p, p.w - 1, y, p, 0, y);
            for (unsigned x : {p.w / 4, p.w / 2, 3 * p.w / 4})
                neighbour += pixelDiff(p, x, y, p, x + 1, y) / 3.0;
        }
        EXPECT_LE(wrap / p.h, 1.5 * neighbour / p.h + 2.0);
    }
}

TEST(AssetsSpace, NebulaIsColourfulAndTheStarFieldIsStarsOnBlack)
{
    Png neb = loadPng("assets/skybox/nebula.png"), stars = loadPng("assets/skybox/starfield.png");
    ASSERT_TRUE(neb.ok && stars.ok);
    double chroma = 0;
    for (size_t i = 0; i < neb.px.size(); i += 3)
        chroma += std::max({neb.px[i], neb.px[i + 1], neb.px[i + 2]}) - std::min({neb.px[i], neb.px[i + 1], neb.px[i + 2]});
    EXPECT_GT(chroma / (neb.px.size() / 3), 15.0);
    std::vector<int> lum;
    int bright = 0;
    for (size_t i = 0; i < stars.px.size(); i += 3) {
        lum.push_back(stars.px[i] + stars.px[i + 1] + stars.px[i + 2]);
        bright += lum.back() > 3 * 150;
    }
    std::nth_element(lum.begin(), lum.begin() + lum.size() / 2, lum.end());
    EXPECT_LT(lum[lum.size() / 2], 3 * 25);
    EXPECT_GT(bright, 500);
}

TEST(AssetsSpace, SkyImagesAreWhatTheToolWrites)
{
    std::vector<sky::Image> faces = sky::makeCube(512);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(sky::toRgb8(faces[i]) == cubeFaces()[i].px)
            << "assets/skybox/" << i << ".png is stale: run build/tools/skybox/tool_skybox";
    EXPECT_TRUE(sky::toRgb8(sky::makeNebula(1024, 576)) == loadPng("assets/skybox/nebula.png").px)
        << "nebula.png is stale";
    EXPECT_TRUE(sky::toRgb8(sky::makeStarfield(3840, 2160)) == loadPng("assets/skybox/starfield.png").px)
        << "starfield.png is stale";
}

// ---- head --------------------------------------------------------------------------------

TEST(AssetsSpace, HeadImportsWithItsBudgetMaterialsAndUnitNormals)
{
    const MeshBase* mesh = headMesh();
    ASSERT_TRUE(mesh) << (getError() ? getError() : "");
    EXPECT_GE(mesh->numTriangles(), 2000);
    EXPECT_LE(mesh->numTriangles(), 3500);
    ASSERT_EQ(mesh->numSubmeshes(), 4);
    const char* names[4] = {"kalsera_skin", "kalsera_hair", "kalsera_lips", "kalsera_eyes"};
    for (int s = 0; s < 4; ++s) {
        const MeshBase::Material& m = mesh->material(s);
        EXPECT_EQ(std::string(m.name.getPtr()), names[s]);
        EXPECT_FALSE(m.textures[MeshBase::TextureType_Diffuse].exists());
        EXPECT_FALSE(mesh->indices(s).empty()) << names[s];
        for (int t = s + 1; t < 4; ++t) {
            Vec4f d = m.diffuse - mesh->material(t).diffuse;
            EXPECT_GT(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z), 0.15f) << names[s] << " vs " << names[t];
        }
    }
    // Skin is warm and light, hair dark.
    EXPECT_GT(mesh->material(0).diffuse.x, 0.7f);
    EXPECT_LT(mesh->material(1).diffuse.x + mesh->material(1).diffuse.y + mesh->material(1).diffuse.z, 1.2f);
    for (int v = 0; v < mesh->numVertices(); ++v)
        ASSERT_NEAR(mesh->getNormal(v).length(), 1.0f, 1e-4f) << "vertex " << v;
}

// Closed and two-manifold (every edge used once each way), genus 0, wound outward, with
// vertex normals that agree with the winding.
TEST(AssetsSpace, HeadIsAClosedOutwardFacingSurface)
{
    const MeshBase* mesh = headMesh();
    ASSERT_TRUE(mesh);
    std::map<std::pair<int, int>, int> directed;
    double volume = 0;
    int disagreeing = 0, triangles = 0;
    for (int s = 0; s < mesh->numSubmeshes(); ++s)
        for (const Vec3i& t : mesh->indices(s)) {
            ++triangles;
            for (int k = 0; k < 3; ++k)
                ++directed[{t[k], t[(k + 1) % 3]}];
            D3 p0 = toD3(mesh->getPosition(t.x)), p1 = toD3(mesh->getPosition(t.y)), p2 = toD3(mesh->getPosition(t.z));
            D3 fn = crossOf(sub(p1, p0), sub(p2, p0));
            volume += dotOf(p0, crossOf(p1, p2)) / 6.0;
            D3 vn = toD3(mesh->getNormal(t.x) + mesh->getNormal(t.y) + mesh->getNormal(t.z));
            disagreeing += dotOf(fn, vn) <= 0;
        }
    int open = 0, doubled = 0;
    for (const auto& e : directed) {
        doubled += e.second != 1;
        open += !directed.count({e.first.second, e.first.first});
    }
    EXPECT_EQ(open, 0);
    EXPECT_EQ(doubled, 0);
    int edges = (int)directed.size() / 2;
    EXPECT_EQ(mesh->numVertices() - edges + triangles, 2) << "Euler characteristic";
    EXPECT_GT(volume, 1.0); // positive: wound counter-clockwise seen from outside
    EXPECT_EQ(disagreeing, 0);
}

TEST(AssetsSpace, HeadTrianglesHaveNearEqualArea)
{
    const MeshBase* mesh = headMesh();
    ASSERT_TRUE(mesh);
    std::vector<double> areas;
    for (int s = 0; s < mesh->numSubmeshes(); ++s)
        for (const Vec3i& t : mesh->indices(s)) {
            D3 p0 = toD3(mesh->getPosition(t.x)), p1 = toD3(mesh->getPosition(t.y)), p2 = toD3(mesh->getPosition(t.z));
            D3 c = crossOf(sub(p1, p0), sub(p2, p0));
            areas.push_back(0.5 * std::sqrt(dotOf(c, c)));
        }
    ASSERT_FALSE(areas.empty());
    std::sort(areas.begin(), areas.end());
    double mean = 0;
    for (double a : areas)
        mean += a;
    mean /= areas.size();
    double var = 0;
    for (double a : areas)
        var += (a / mean - 1) * (a / mean - 1);
    EXPECT_GT(areas.front() / mean, 0.6);
    EXPECT_LT(areas.back() / mean, 1.6);
    EXPECT_GT(areas[areas.size() / 20] / mean, 0.85);     // 5th percentile
    EXPECT_LT(areas[areas.size() * 19 / 20] / mean, 1.15); // 95th percentile
    EXPECT_LT(std::sqrt(var / areas.size()), 0.1);
}

// Up is +y (the longest side, crown above the base), the face looks along +z: the nose is
// the frontmost point, on the middle line, at about two thirds of the height; the ears are
// the widest points of the head above the shoulders.
TEST(AssetsSpace, HeadStandsUpAlongYAndFacesPlusZ)
{
    const MeshBase* mesh = headMesh();
    ASSERT_TRUE(mesh);
    Vec3f lo, hi;
    mesh->getBBox(lo, hi);
    Vec3f ext = hi - lo;
    EXPECT_GT(ext.y, ext.x);
    EXPECT_GT(ext.y, ext.z);
    int front = 0, top = 0;
    for (int v = 1; v < mesh->numVertices(); ++v) {
        if (mesh->getPosition(v).z > mesh->getPosition(front).z)
            front = v;
        if (mesh->getPosition(v).y > mesh->getPosition(top).y)
            top = v;
    }
    Vec3f nose = mesh->getPosition(front), crown = mesh->getPosition(top);
    EXPECT_LT(std::fabs(nose.x), 0.05f * ext.x);
    float noseHeight = (nose.y - lo.y) / ext.y;
    EXPECT_GT(noseHeight, 0.5f);
    EXPECT_LT(noseHeight, 0.8f);
    EXPECT_GT(mesh->getNormal(front).z, 0.7f);
    EXPECT_LT(std::fabs(crown.x), 0.1f * ext.x);
    EXPECT_GT(mesh->getNormal(top).y, 0.9f);
    // Across the head at eye height the mesh is narrower than it is deep (a head, not a
    // slab), and its widest points there are the ears, behind the eyes.
    float eyeY = lo.y + 0.62f * ext.y, headWidth = 0, earZ = 0;
    float zlo = 1e9f, zhi = -1e9f;
    for (int v = 0; v < mesh->numVertices(); ++v) {
        Vec3f p = mesh->getPosition(v);
        if (std::fabs(p.y - eyeY) > 0.05f * ext.y)
            continue;
        zlo = std::min(zlo, p.z);
        zhi = std::max(zhi, p.z);
        if (std::fabs(p.x) > headWidth) {
            headWidth = std::fabs(p.x);
            earZ = p.z;
        }
    }
    EXPECT_LT(2 * headWidth, zhi - zlo);
    EXPECT_LT(earZ, nose.z - 0.5f * (zhi - zlo));
}

// Mirror-symmetric: every vertex has its twin across x = 0 with the mirrored normal, and
// each material has as many triangles on the left as on the right.
TEST(AssetsSpace, HeadIsMirrorSymmetric)
{
    const MeshBase* mesh = headMesh();
    ASSERT_TRUE(mesh);
    auto key = [](float x, float y, float z) {
        return std::make_tuple(std::lround(x * 1e4f), std::lround(y * 1e4f), std::lround(z * 1e4f));
    };
    std::map<std::tuple<long, long, long>, int> at;
    for (int v = 0; v < mesh->numVertices(); ++v) {
        Vec3f p = mesh->getPosition(v);
        at[key(p.x, p.y, p.z)] = v;
    }
    int unmatched = 0;
    for (int v = 0; v < mesh->numVertices(); ++v) {
        Vec3f p = mesh->getPosition(v);
        auto it = at.find(key(-p.x, p.y, p.z));
        if (it == at.end()) {
            ++unmatched;
            continue;
        }
        Vec3f n = mesh->getNormal(v), m = mesh->getNormal(it->second);
        EXPECT_NEAR(n.x, -m.x, 1e-4f);
        EXPECT_NEAR(n.y, m.y, 1e-4f);
    }
    EXPECT_EQ(unmatched, 0);
    for (int s = 0; s < mesh->numSubmeshes(); ++s) {
        int left = 0, right = 0;
        for (const Vec3i& t : mesh->indices(s)) {
            float cx = mesh->getPosition(t.x).x + mesh->getPosition(t.y).x + mesh->getPosition(t.z).x;
            left += cx < 0;
            right += cx > 0;
        }
        EXPECT_EQ(left, right) << "submesh " << s;
    }
}

// What an OBJ text is beside its numbers: its lines other than vertices and faces (header,
// material library, object, material groups), its vertex and face counts and its bounds.
struct ObjOutline {
    std::string words;
    int vertices = 0, faces = 0;
    Vec3f lo = Vec3f(1e30f), hi = Vec3f(-1e30f);
};

ObjOutline outline(const std::string& obj)
{
    ObjOutline o;
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "v") {
            Vec3f p;
            ls >> p.x >> p.y >> p.z;
            o.lo = FW::min(o.lo, p);
            o.hi = FW::max(o.hi, p);
            ++o.vertices;
        } else if (tag == "f") {
            ++o.faces;
        } else if (tag != "vt" && tag != "vn") {
            o.words += line + "\n";
        }
    }
    return o;
}

TEST(AssetsSpace, HeadFilesAreWhatTheToolWrites)
{
    head::Head h = head::buildHead();
    const std::string made = head::objText(h.mesh, h.normals, h.material), committed = readText(kHeadObj);
#ifdef VELMORA_SANITIZE
    // The committed head comes from the release build; the sanitizer build's compiler and
    // optimisation round the mesher's arithmetic differently, which moves a few cells of the
    // surface across its threshold: the same head, within 2 % of its vertices and faces.
    ObjOutline a = outline(made), b = outline(committed);
    EXPECT_EQ(a.words, b.words);
    EXPECT_NEAR(a.vertices, b.vertices, b.vertices / 50);
    EXPECT_NEAR(a.faces, b.faces, b.faces / 50);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(a.lo[c], b.lo[c], 0.03f) << "axis " << c;
        EXPECT_NEAR(a.hi[c], b.hi[c], 0.03f) << "axis " << c;
    }
#else
    EXPECT_TRUE(made == committed) << kHeadObj << " is stale: run build/tools/head/tool_head";
#endif
    EXPECT_TRUE(head::mtlText() == readText(kHeadMtl)) << kHeadMtl << " is stale";
}
