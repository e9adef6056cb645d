// The data the tunnel and final scenes read: the metal textures, the sprites, the
// lightmapped city (and how the area rule spreads the city's particles over it) and the
// eight camera paths.
#include "platform/Image.hpp"
#include "platform/Mesh.hpp"
#include "platform/Random.hpp"
#include "tests/support/SourceDir.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

using namespace FW;

namespace {

std::string asset(const std::string& name) { return vtest::sourceDir() + "/assets/" + name; }

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(TunnelAssets, MetalTexturesAreOneTileableSetOfEqualSize)
{
    Vec2i size;
    for (const char* kind : {"diffuse", "normal", "specular"}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<Image> img(importImage(asset(std::string("tunnel/synthetic_metal_04_") + kind + ".png").c_str()));
        ASSERT_TRUE(img) << getError();
        const Vec2i s = img->getSize();
        EXPECT_GE(s.x, 512);
        EXPECT_LE(s.x, 1024);
        EXPECT_EQ(s.x, s.y);
        if (size.x == 0)
            size = s;
        EXPECT_EQ(s, size);
        // Tileable: the first and last columns and rows are close, as neighbours are.
        const U8* p = img->getPtr();
        const int bpp = img->getBytesPerPixel();
        double seam = 0.0, inner = 0.0;
        for (int y = 0; y < s.y; ++y)
            for (int c = 0; c < 3; ++c) {
                const U8* row = p + (size_t)y * img->getStride();
                seam += std::abs(row[c] - row[(s.x - 1) * bpp + c]);
                inner += std::abs(row[(s.x / 2) * bpp + c] - row[(s.x / 2 + 1) * bpp + c]);
            }
        EXPECT_LT(seam, inner * 3.0 + s.y * 3.0) << "the left and right edges do not meet";
        if (std::string(kind) == "normal") {
            // A tangent-space map: z (blue) points out of the surface everywhere.
            for (size_t i = 0; i < (size_t)s.x * s.y; i += 97)
                ASSERT_GT(p[i * bpp + 2], 128) << "pixel " << i;
        }
    }
}

TEST(TunnelAssets, SpriteStripHoldsFourSymmetricFrames)
{
    std::unique_ptr<Image> img(importImage(asset("bokeh2.png").c_str()));
    ASSERT_TRUE(img) << getError();
    const Vec2i s = img->getSize();
    EXPECT_EQ(s.x, 4 * s.y);
    std::unique_ptr<Image> dot(importImage(asset("bokeh.png").c_str()));
    ASSERT_TRUE(dot) << getError();
    // The city points read their disc from the strip's green channel, at the hexagon's
    // frame: every frame's green must be bokeh.png's disc, or the far points, which show
    // the disc alone, would take another shape.
    ASSERT_EQ(dot->getSize(), Vec2i(s.y, s.y));
    ASSERT_GE(img->getBytesPerPixel(), 3);
    const int bpp = img->getBytesPerPixel(), dotBpp = dot->getBytesPerPixel();
    for (int f = 0; f < 4; ++f) {
        int differ = 0, lit = 0;
        for (int y = 0; y < s.y; ++y)
            for (int x = 0; x < s.y; ++x) {
                const U8 g = img->getPtr()[(size_t)y * img->getStride() + (size_t)(f * s.y + x) * bpp + 1];
                const U8 d = dot->getPtr()[(size_t)y * dot->getStride() + (size_t)x * dotBpp];
                differ += std::abs((int)g - (int)d) > 1;
                lit += d > 128;
            }
        EXPECT_EQ(differ, 0) << "frame " << f;
        EXPECT_GT(lit, s.y * s.y / 4) << "the disc covers much of its frame";
    }
}

TEST(TunnelAssets, CameraPathsAreAllUsableAndTheFlightComesDownIntoTheStreets)
{
    for (int i = 1; i <= 8; ++i) {
        const std::string path = asset("particle_city/cam_path_water_" + std::to_string(i) + ".txt");
        const char* problem = cameraPathProblem(readText(path));
        EXPECT_EQ(problem, nullptr) << path << ": " << (problem ? problem : "");
    }
    std::vector<Vec3f> flight;
    readPointFile(asset("particle_city/cam_path_water_7.txt"), flight);
    ASSERT_GE(flight.size(), 6u);
    ASSERT_LE(flight.size(), 12u);
    EXPECT_GT(flight[1].y, 8000.0f) << "starts high above the city";
    F32 lowest = 1e30f;
    for (const Vec3f& p : flight)
        lowest = std::min(lowest, p.y);
    EXPECT_LT(lowest, 1000.0f) << "comes down to street level";
}

TEST(TunnelAssets, TheAreaRuleSpreadsTheCityParticlesOverTheWholeCity)
{
    std::unique_ptr<MeshBase> city(importMesh(asset("city/city_lightmapped.obj").c_str()));
    ASSERT_TRUE(city) << getError();
    EXPECT_EQ(getError(), nullptr) << "material or lightmap missing";
    const int triangles = city->numTriangles();
    EXPECT_GE(triangles, 5000);
    EXPECT_LE(triangles, 15000);

    std::set<const void*> textures;
    for (int s = 0; s < city->numSubmeshes(); ++s) {
        const Texture& t = city->material(s).textures[MeshBase::TextureType_Diffuse];
        if (city->indices(s).empty())
            continue;
        EXPECT_TRUE(t.exists()) << "submesh " << s << " has no lightmap";
        if (t.exists())
            textures.insert(t.getImage());
    }
    EXPECT_LE(textures.size(), 8u) << "the particle shader has eight samplers";

    Random rnd;
    rnd.reset(1234);
    const S64 n = 19 * (S64)triangles;
    std::vector<MeshParticle> particles = emitByArea(*city, n, rnd);
    ASSERT_EQ((S64)particles.size(), n);

    // Every submesh gets particles, and so does every triangle of area 1 or more: the first
    // pass over the mesh reaches its end before the count is full.
    std::vector<S64> perSubmesh(city->numSubmeshes(), 0);
    for (const MeshParticle& p : particles)
        ++perSubmesh[(size_t)p.submesh];
    S64 firstPass = 0;
    for (int s = 0; s < city->numSubmeshes(); ++s) {
        if (!city->indices(s).empty()) {
            EXPECT_GT(perSubmesh[s], 0) << "submesh " << s;
        }
        for (const Vec3i& t : city->indices(s)) {
            Vec3f p0 = city->getPosition(t.x);
            F32 area = (city->getPosition(t.y) - p0).cross(city->getPosition(t.z) - p0).length() * 0.5f;
            firstPass += (S64)std::floor(area);
        }
    }
    EXPECT_GT(firstPass, 0);
    EXPECT_LE(firstPass, n) << "the first pass would stop before the end of the city";
    // The last pass stops part way: the triangles it reached get one pass more than the
    // rest. Either the passes come out even, or there are enough of them that one more is
    // at most a quarter more points.
    if (firstPass > 0) {
        const S64 passes = n / firstPass, leftover = n % firstPass;
        EXPECT_TRUE(leftover == 0 || passes >= 4) << passes << " whole passes and " << leftover << " over";
    }
}
