// The committed logo mesh: it loads with tinyobjloader and with the program's own
// importer, has the triangle budget, three coloured material groups, unit normals that
// agree with the winding, a centred 10 x 2.2 x 0.6 extent, planar texture coordinates,
// triangles of near-equal area, and it is what tool_logo writes.
#define STB_TRUETYPE_IMPLEMENTATION
#include "tools/logo/LogoMesh.hpp"

#include "platform/Mesh.hpp"
#include "platform/Types.hpp"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace FW;

namespace {

const char* kObj = "assets/logo/logo8.obj";
const char* kMtl = "assets/logo/logo8.mtl";

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string rather
// than an error, and the last test relies on this to notice an absent font.
std::string readText(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The result of one tinyobjloader parse. The loader's return value goes in ok, and its warnings
// are appended to err, so in the first test a warning fails the empty-err check just as an error
// would.
struct Loaded {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    bool ok = false;
    std::string err;
};

// Parses the OBJ once, on first call, and gives every test the same cached result. The last
// argument asks tinyobjloader to triangulate, and the base directory is where it looks for the
// material library.
const Loaded& loaded()
{
    static Loaded l = [] {
        Loaded r;
        std::string warn;
        r.ok = tinyobj::LoadObj(&r.attrib, &r.shapes, &r.materials, &warn, &r.err, kObj, "assets/logo/", true);
        r.err += warn;
        return r;
    }();
    return l;
}

// Positions and normals are widened from float to double before the cross and dot products below.
struct P3 {
    double x, y, z;
};
P3 sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 crossOf(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dotOf(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Reads one face corner's position. vertex_index counts xyz triples, so index 4 reads floats 12 to
// 14. Ranges are only checked in the second test.
P3 position(const Loaded& l, const tinyobj::index_t& ix)
{
    const float* p = &l.attrib.vertices[(size_t)ix.vertex_index * 3];
    return {p[0], p[1], p[2]};
}
P3 normal(const Loaded& l, const tinyobj::index_t& ix)
{
    const float* p = &l.attrib.normals[(size_t)ix.normal_index * 3];
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(AssetsLogo, LoadsWithTinyObjLoaderIntoThreeTriangleGroups)
{
    const Loaded& l = loaded();
    ASSERT_TRUE(l.ok) << l.err;
    EXPECT_TRUE(l.err.empty()) << l.err;
    ASSERT_EQ(l.materials.size(), 3u);
    EXPECT_EQ(l.materials[0].name, "logo_front");
    EXPECT_EQ(l.materials[1].name, "logo_side");
    EXPECT_EQ(l.materials[2].name, "logo_back");
    // Distinct diffuse colours: the particles take their colour from them.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            // For each of the pairs (0,1), (0,2) and (1,2), sums the absolute RGB differences. For
            // example, (0.9,0.9,1.0) against (0.1,0.2,0.8) gives 0.8+0.7+0.2 = 1.7.
            double d = 0;
            for (int c = 0; c < 3; ++c)
                d += std::fabs(l.materials[a].diffuse[c] - l.materials[b].diffuse[c]);
            EXPECT_GT(d, 0.2) << l.materials[a].name << " and " << l.materials[b].name;
        }
    size_t triangles = 0;
    std::vector<size_t> perMaterial(3, 0);
    for (const auto& s : l.shapes) {
        // After triangulation every face should list three corners; an unsplit quad would show 4
        // here.
        for (unsigned char fv : s.mesh.num_face_vertices)
            EXPECT_EQ(fv, 3);
        // tinyobjloader gives -1 to a face with no material, so the range is asserted before
        // indexing perMaterial.
        for (int m : s.mesh.material_ids) {
            ASSERT_GE(m, 0);
            ASSERT_LT(m, 3);
            ++perMaterial[m];
        }
        // One entry of num_face_vertices per face, so the sum is the triangle count.
        triangles += s.mesh.num_face_vertices.size();
    }
    EXPECT_GE(triangles, 1500u);
    EXPECT_LE(triangles, 3000u);
    // Front and back mirror each other; the walls carry the rest.
    EXPECT_EQ(perMaterial[0], perMaterial[2]);
    EXPECT_GT(perMaterial[0], 150u);
    EXPECT_GT(perMaterial[1], perMaterial[0]);
}

TEST(AssetsLogo, EveryCornerHasAPositionATextureCoordinateAndAUnitNormal)
{
    const Loaded& l = loaded();
    ASSERT_TRUE(l.ok) << l.err;
    // Positions and normals are stored as flat float triples and texture coordinates as pairs, so
    // dividing gives the element counts.
    size_t nv = l.attrib.vertices.size() / 3, nt = l.attrib.texcoords.size() / 2, nn = l.attrib.normals.size() / 3;
    for (const auto& s : l.shapes)
        for (const auto& ix : s.mesh.indices) {
            ASSERT_GE(ix.vertex_index, 0);
            ASSERT_LT((size_t)ix.vertex_index, nv);
            ASSERT_GE(ix.texcoord_index, 0);
            ASSERT_LT((size_t)ix.texcoord_index, nt);
            ASSERT_GE(ix.normal_index, 0);
            ASSERT_LT((size_t)ix.normal_index, nn);
        }
    // Checks every stored normal, including any that no face uses.
    for (size_t i = 0; i < nn; ++i) {
        P3 n{l.attrib.normals[i * 3], l.attrib.normals[i * 3 + 1], l.attrib.normals[i * 3 + 2]};
        EXPECT_NEAR(std::sqrt(dotOf(n, n)), 1.0, 1e-5) << "normal " << i;
    }
    for (float t : l.attrib.texcoords) {
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 1.0f);
    }
}

TEST(AssetsLogo, NormalsFollowTheGroupsAndAgreeWithTheWinding)
{
    const Loaded& l = loaded();
    ASSERT_TRUE(l.ok) << l.err;
    for (const auto& s : l.shapes)
        for (size_t f = 0; f < s.mesh.num_face_vertices.size(); ++f) {
            // With triangulation, face f takes the three consecutive entries of indices starting
            // at f*3.
            const tinyobj::index_t* ix = &s.mesh.indices[f * 3];
            P3 a = position(l, ix[0]), b = position(l, ix[1]), c = position(l, ix[2]);
            // g is the unnormalised face normal, given by the winding a, b, c. Its length is twice
            // the triangle's area.
            P3 g = crossOf(sub(b, a), sub(c, a));
            int m = s.mesh.material_ids[f];
            for (int k = 0; k < 3; ++k) {
                P3 n = normal(l, ix[k]);
                // Counter-clockwise seen from outside: the face normal and every corner
                // normal point the same way.
                ASSERT_GT(dotOf(g, n), 0.0) << "face " << f << " corner " << k;
                if (m == 0) {
                    // Exact float equality: front normals must be stored as exactly 1, not just
                    // close to it.
                    ASSERT_EQ(n.z, 1.0f);
                    ASSERT_NEAR(position(l, ix[k]).z, 0.3, 1e-6);
                } else if (m == 2) {
                    ASSERT_EQ(n.z, -1.0f);
                    ASSERT_NEAR(position(l, ix[k]).z, -0.3, 1e-6);
                } else
                    ASSERT_NEAR(n.z, 0.0, 1e-6);   // walls face outward in the xy plane
            }
        }
}

TEST(AssetsLogo, CentredTenUnitsWideAboutTwoHighAndPointSixDeep)
{
    const Loaded& l = loaded();
    ASSERT_TRUE(l.ok) << l.err;
    // The starting bounds of plus and minus 1e9 lie outside any coordinate the logo can have, so
    // the first vertex replaces them.
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (size_t i = 0; i < l.attrib.vertices.size(); ++i) {
        // vertices is laid out as x,y,z,x,y,z,..., so i % 3 picks the axis.
        lo[i % 3] = std::min(lo[i % 3], (double)l.attrib.vertices[i]);
        hi[i % 3] = std::max(hi[i % 3], (double)l.attrib.vertices[i]);
    }
    EXPECT_NEAR(hi[0] - lo[0], 10.0, 0.05);
    EXPECT_GE(hi[1] - lo[1], 2.0);
    EXPECT_LE(hi[1] - lo[1], 3.0);
    EXPECT_NEAR(hi[2] - lo[2], 0.6, 1e-6);
    // Centred means the bounds mirror each other; for example, x from -5 to 5 sums to 0.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(lo[c] + hi[c], 0.0, 1e-3) << "axis " << c;
}

TEST(AssetsLogo, TrianglesHaveNearEqualArea)
{
    // Every triangle gets the same number of particles, so equal areas mean an even
    // spread of particles over the logo.
    const Loaded& l = loaded();
    ASSERT_TRUE(l.ok) << l.err;
    std::vector<double> areas;
    for (const auto& s : l.shapes)
        for (size_t f = 0; f < s.mesh.num_face_vertices.size(); ++f) {
            const tinyobj::index_t* ix = &s.mesh.indices[f * 3];
            P3 a = position(l, ix[0]), b = position(l, ix[1]), c = position(l, ix[2]);
            P3 g = crossOf(sub(b, a), sub(c, a));
            areas.push_back(0.5 * std::sqrt(dotOf(g, g)));
        }
    ASSERT_FALSE(areas.empty());
    // After sorting, the extremes and percentiles can be read by position. With 2000 triangles,
    // index 100 is the 5th percentile and index 1900 the 95th.
    std::sort(areas.begin(), areas.end());
    double mean = 0;
    for (double a : areas)
        mean += a;
    mean /= areas.size();
    EXPECT_GT(areas.front() / mean, 0.3);
    EXPECT_LT(areas.back() / mean, 1.8);
    EXPECT_GT(areas[areas.size() / 20] / mean, 0.75);         // 5th percentile
    EXPECT_LT(areas[areas.size() * 19 / 20] / mean, 1.3);     // 95th percentile
}

TEST(AssetsLogo, TheProgramsImporterSeesThreeSubmeshesWithTheirColours)
{
    // Goes through the program's own importer rather than tinyobjloader, and unique_ptr takes
    // ownership. getError may return null, so the message guards against it.
    std::unique_ptr<MeshBase> mesh(importMesh(kObj));
    ASSERT_TRUE(mesh) << (getError() ? getError() : "");
    ASSERT_EQ(mesh->numSubmeshes(), 3);
    const Loaded& l = loaded();
    ASSERT_TRUE(l.ok) << l.err;
    size_t triangles = 0;
    for (const auto& s : l.shapes)
        triangles += s.mesh.num_face_vertices.size();
    // Both loaders must count the same triangles, so neither may drop or split faces.
    EXPECT_EQ((size_t)mesh->numTriangles(), triangles);
    EXPECT_GT(mesh->material(0).diffuse.z, 0.9f);                       // ice white
    EXPECT_GT(mesh->material(1).diffuse.z, mesh->material(1).diffuse.x); // deep blue
    // No submesh has a diffuse texture, so colour comes only from the material's diffuse value.
    for (int s = 0; s < 3; ++s)
        EXPECT_FALSE(mesh->material(s).textures[MeshBase::TextureType_Diffuse].exists());
    // Checks the importer's own vertex data, which may be laid out differently from
    // tinyobjloader's attribute arrays.
    for (int v = 0; v < mesh->numVertices(); ++v) {
        EXPECT_NEAR(mesh->getNormal(v).length(), 1.0f, 1e-5f);
        Vec2f t = mesh->getTexCoord(v);
        EXPECT_TRUE(t.x >= 0 && t.x <= 1 && t.y >= 0 && t.y <= 1);
    }
}

TEST(AssetsLogo, TheCommittedFilesAreWhatTheToolWrites)
{
    // The font is read from a fixed system path. An empty result means it is not installed, and
    // the test is skipped rather than failed.
    std::string font = readText("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    if (font.empty())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    stbtt_fontinfo info;
    // Offset 0 selects the first font in the file.
    ASSERT_TRUE(stbtt_InitFont(&info, (const unsigned char*)font.data(), 0));
    logo::Mesh mesh;
    ASSERT_TRUE(logo::buildLogo(info, logo::Params(), mesh));
    std::string obj;
    // Builds the OBJ text in memory with "logo8.mtl" as its material library name. The comparison
    // below is byte for byte, so any difference in number formatting counts as stale.
    logo::writeObj(mesh, "logo8.mtl", obj);
    EXPECT_TRUE(obj == readText(kObj)) << kObj << " is stale: run build/tools/logo/tool_logo";
    EXPECT_TRUE(logo::mtlText() == readText(kMtl)) << kMtl << " is stale: run build/tools/logo/tool_logo";
}
