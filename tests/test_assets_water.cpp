// The committed data of the under-water, tunnel and final scenes: every file is there and
// valid (point counts, the closed star, paths inside the light's view and clear of the
// buildings, triangle budgets and frames of the meshes, the missile's single submesh,
// equal-area triangles where particles are emitted per triangle or by area, texture
// counts and sizes, symmetric sprites), and the text files are what tool_water writes.
#include "tools/water/City.hpp"
#include "tools/water/LitCity.hpp"
#include "tools/water/Models.hpp"
#include "tools/water/Paths.hpp"

#include "platform/Mesh.hpp"
#include "platform/Types.hpp"
#include "toolkit/geometry/PointFile.hpp"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace FW;

namespace {

// Reads the file in binary mode, so line endings come back byte for byte; the newline count and
// the comparison with the tool's output both depend on that. A file that cannot be opened yields
// an empty string rather than an error.
std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// World position of a city mesh point (the city matrix).
Vec3f cityToWorld(Vec3f p) { return (p + Vec3f(50, 20, 66)) * 50.0f; }

// Clears the error state first, so a getError() read after this import reports only what this
// import left behind, such as a material file or texture it could not find.
std::unique_ptr<MeshBase> load(const std::string& path)
{
    clearError();
    std::unique_ptr<MeshBase> m(importMesh(path.c_str()));
    return m;
}

// The area is half the length of the cross product of two edges. For a right triangle with legs 2
// and 3, the cross product has length 6 and the area is 3. The arithmetic is done in single
// precision; only the return value is a double.
double triangleArea(const MeshBase& m, const Vec3i& t)
{
    Vec3f a = m.getPosition(t.x), b = m.getPosition(t.y), c = m.getPosition(t.z);
    return 0.5 * (b - a).cross(c - a).length();
}

// Counts images by pointer, so submeshes that share one loaded image count once. Submeshes without
// a diffuse texture add nothing, so a mesh with no textures at all yields 0.
int distinctDiffuseTextures(const MeshBase& m)
{
    std::set<const Image*> images;
    for (int s = 0; s < m.numSubmeshes(); ++s) {
        const Texture& t = m.material(s).textures[MeshBase::TextureType_Diffuse];
        if (t.exists())
            images.insert(t.getImage());
    }
    return (int)images.size();
}

} // namespace

TEST(AssetsWater, PointListsHaveTheirCountsAndTheUnderWaterOnesStayInsideTheLightsView)
{
    struct Case {
        std::string path;
        size_t minPoints, maxPoints;
    };
    // The star is allowed 5 to 13 points here; TheStarIsAFlatClosedStar pins it to exactly 11.
    std::vector<Case> cases = {{"assets/star_curve.txt", 5, 13}};
    for (int n = 1; n <= 4; ++n)
        cases.push_back({"assets/ribbon_path_" + std::to_string(n) + ".txt", 4, 6});
    for (int n = 1; n <= 3; ++n)
        cases.push_back({"assets/cam_path_water_" + std::to_string(n) + ".txt", 4, 6});
    for (int n = 1; n <= 8; ++n)
        cases.push_back({"assets/particle_city/cam_path_water_" + std::to_string(n) + ".txt", n == 7 ? 6u : 4u, 12u});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<Vec3f> p;
        readPointFile(c.path, p);
        ASSERT_GE(p.size(), c.minPoints);
        ASSERT_LE(p.size(), c.maxPoints);
        // The count on the first line is the number of points that follow.
        std::string text = readText(c.path);
        std::vector<Vec3f> parsed;
        // The raw text must also parse on its own. Only its success is checked here; the parsed
        // points are not compared.
        ASSERT_TRUE(parsePointList(text, parsed));
        // The header line adds one newline to the count. A file of 5 points must therefore hold
        // exactly 6 newlines, so a missing final newline or a trailing blank line fails.
        size_t lines = std::count(text.begin(), text.end(), '\n');
        EXPECT_EQ(lines, p.size() + 1);
        // The star lies in its own plane, not in world space, so the ground and light checks below
        // skip it.
        if (c.path.find("star") != std::string::npos)
            continue;
        // Paths outside particle_city are the ribbons and the under-water cameras, which must stay
        // inside the light's cone.
        bool underWater = c.path.find("particle_city") == std::string::npos;
        for (const Vec3f& v : p) {
            EXPECT_GT(v.y, 0.0f) << "below the ground";
            if (!underWater)
                continue;
            // The light at (2100, 14000, 1900) looks straight down with a 90 degree cone.
            float reach = 14000.0f - v.y;
            // Keeps each point at least 100 below the light itself.
            EXPECT_GT(reach, 100.0f);
            EXPECT_LE(std::fabs(v.x - 2100.0f), reach);
            EXPECT_LE(std::fabs(v.z - 1900.0f), reach);
        }
    }
}

TEST(AssetsWater, TheStarIsAFlatClosedStar)
{
    std::vector<Vec3f> s;
    readPointFile("assets/star_curve.txt", s);
    // The first point is repeated as the last to close the outline, which leaves 10 distinct
    // points.
    ASSERT_EQ(s.size(), 11u);
    EXPECT_EQ(s.front(), s.back());
    float inner = 1e9f, outer = 0;
    for (const Vec3f& p : s) {
        EXPECT_EQ(p.z, 0.0f);
        // The radius is measured from the origin in the xy plane. The outer points must sit at
        // 2.5, and the inner ones must come below 0.6 times that, i.e. under 1.5.
        float r = Vec2f(p.x, p.y).length();
        inner = std::min(inner, r);
        outer = std::max(outer, r);
    }
    EXPECT_NEAR(outer, 2.5f, 1e-4f);
    EXPECT_LT(inner, 0.6f * outer);
}

TEST(AssetsWater, PathsKeepClearOfTheBuildingsAndCamerasFollowTheirRibbons)
{
    // The plan is built once. clearance measures how far a point lies from this plan's buildings;
    // larger values mean farther away.
    city::Plan plan = city::makePlan();
    for (int k = 0; k < 4; ++k) {
        paths::List r = paths::ribbon(k);
        // t sweeps the whole spline at a hundred samples per segment. A single sample closer than
        // 50 to a building stops the test for this ribbon.
        for (double t = 0; t <= r.size() - 1.0; t += 0.01)
            ASSERT_GT(city::clearance(plan, paths::catmullRom(r, t)), 50.0) << "ribbon " << k << " at " << t;
    }
    for (int k = 0; k < 3; ++k) {
        paths::List c = paths::cameraFor(k), r = paths::ribbon(k);
        // For each camera parameter u, headParam(u) gives the ribbon parameter of the head that
        // the camera looks at.
        for (double u = 0; u <= 3.0; u += 0.01) {
            city::V3 cam = paths::cameraPoint(c, u);
            ASSERT_GT(city::clearance(plan, cam), 80.0) << "camera " << k << " at " << u;
            // The head the camera looks at is in front of it, 300 to 1500 units away.
            double d = city::length(paths::catmullRom(r, paths::headParam(u)) - cam);
            EXPECT_GT(d, 300.0) << "camera " << k << " at " << u;
            EXPECT_LT(d, 1500.0) << "camera " << k << " at " << u;
        }
    }
    // A Catmull-Rom curve runs from its second point to its second-to-last, so f[1] and f[size-2]
    // are where the flight starts and ends, and u spans size-3 segments.
    paths::List f = paths::tunnel(7);
    EXPECT_GT(f[1].y, 10000.0);                     // starts high above the towers
    EXPECT_LT(f[f.size() - 2].y, 1000.0);           // ends down in a street
    for (double u = 0; u <= f.size() - 3.0; u += 0.01)
        ASSERT_GT(city::clearance(plan, paths::cameraPoint(f, u)), 60.0) << "tunnel flight at " << u;
}

TEST(AssetsWater, MeshesLoadWithinTheirBudgets)
{
    struct Case {
        std::string path;
        int minTriangles, maxTriangles, maxTextures;
        bool everyGroupTextured;   // else only submesh 0 (a sign's face)
    };
    const Case cases[] = {
        {"assets/AVMT300/AVMT300sub.obj", 1000, 5000, 1, true},
        {"assets/Submarine/submarine.obj", 400, 1000, 4, true},
        {"assets/city/Scifi downtown city.obj", 1000, 30000, 8, true},
        {"assets/city/city_lightmapped.obj", 5000, 15000, 8, true},
        {"assets/city_logos/tevro.obj", 200, 5000, 1, false},
        {"assets/city_logos/pelun.obj", 200, 5000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<MeshBase> m = load(c.path);
        ASSERT_TRUE(m) << (getError() ? getError() : "");
        EXPECT_EQ(getError(), nullptr) << getError();   // material file and textures found
        EXPECT_GE(m->numTriangles(), c.minTriangles);
        EXPECT_LE(m->numTriangles(), c.maxTriangles);
        EXPECT_LE(distinctDiffuseTextures(*m), c.maxTextures);
        EXPECT_GE(distinctDiffuseTextures(*m), 1);
        // Submeshes with no triangles are skipped. For the two logos only submesh 0 must carry a
        // texture.
        for (int s = 0; s < m->numSubmeshes(); ++s)
            if ((s == 0 || c.everyGroupTextured) && !m->indices(s).empty()) {
                EXPECT_TRUE(m->material(s).textures[MeshBase::TextureType_Diffuse].exists()) << "submesh " << s;
            }
        // Normals must have unit length within 1e-3. ASSERT stops at the first bad vertex, so one
        // broken normal does not flood the output.
        for (int v = 0; v < m->numVertices(); ++v)
            ASSERT_NEAR(m->getNormal(v).length(), 1.0f, 1e-3f) << "vertex " << v;
    }
    // The city's material file name has no blanks (the mesh file's name has).
    EXPECT_NE(readText("assets/city/Scifi downtown city.obj").find("mtllib Scifi_downtown_city.mtl\n"), std::string::npos);
}

TEST(AssetsWater, TheMissileIsOneSubmeshWithItsNoseTowardMinusX)
{
    std::unique_ptr<MeshBase> m = load("assets/AVMT300/AVMT300sub.obj");
    ASSERT_TRUE(m);
    ASSERT_GE(m->numSubmeshes(), 1);
    // Submesh 0 holding as many triangles as the whole mesh means every other submesh is empty.
    EXPECT_EQ((int)m->indices(0).size(), m->numTriangles());
    EXPECT_TRUE(m->material(0).textures[MeshBase::TextureType_Diffuse].exists());
    Vec3f lo, hi;
    m->getBBox(lo, hi);
    EXPECT_NEAR(hi.x - lo.x, 26.0f, 1e-3f);
    // Thin at the nose (-x), full width at the tail; triangles spread along the length.
    int perTenth[10] = {};
    for (const Vec3i& t : m->indices(0)) {
        Vec3f c = (m->getPosition(t.x) + m->getPosition(t.y) + m->getPosition(t.z)) * (1.0f / 3);
        // The centroid's relative x position times 10 gives its tenth. The min(9, ...) puts a
        // centroid at exactly hi.x into the last tenth: a relative position of 1.0 gives 10, which
        // becomes 9.
        perTenth[std::min(9, (int)((c.x - lo.x) / (hi.x - lo.x) * 10))]++;
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(perTenth[i], m->numTriangles() / 20) << "tenth " << i;
    for (int v = 0; v < m->numVertices(); ++v) {
        Vec3f p = m->getPosition(v);
        // Every vertex within 0.5 of the nose end must lie within radius 1 of the x axis.
        if (p.x < lo.x + 0.5f) {
            EXPECT_LT(Vec2f(p.y, p.z).length(), 1.0f);
        }
    }
}

TEST(AssetsWater, TheSubmarineFacesPlusXWithNearEqualTriangles)
{
    std::unique_ptr<MeshBase> m = load("assets/Submarine/submarine.obj");
    ASSERT_TRUE(m);
    Vec3f lo, hi;
    m->getBBox(lo, hi);
    std::vector<double> areas;
    float sailX = 0;
    for (int s = 0; s < m->numSubmeshes(); ++s)
        for (const Vec3i& t : m->indices(s))
            areas.push_back(triangleArea(*m, t));
    for (int v = 0; v < m->numVertices(); ++v) {
        Vec3f p = m->getPosition(v);
        // sailX ends up as the x of the last vertex found within 0.01 of the box's top.
        if (p.y > hi.y - 0.01f)
            sailX = p.x;   // the sail stands forward of the middle
        // Every vertex within 1 of the front end must lie within radius 4 of the x axis.
        if (p.x > hi.x - 1.0f) {
            EXPECT_LT(Vec2f(p.y, p.z).length(), 4.0f);   // a rounded bow
        }
    }
    EXPECT_GT(sailX, 0.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(lo[c] + hi[c], 0.0f, 1e-3f) << "centred on its box, axis " << c;
    // The sail is on top: the hull's axis (through the bow's tip) lies below the centre.
    float bowY = 0;
    for (int v = 0; v < m->numVertices(); ++v)
        if (m->getPosition(v).x == hi.x)
            bowY = m->getPosition(v).y;
    EXPECT_LT(bowY, -1.0f);
    // After sorting, indices size/20 and size*19/20 are the 5th and 95th percentiles; with 600
    // triangles they are 30 and 570.
    std::sort(areas.begin(), areas.end());
    double mean = 0;
    for (double a : areas)
        mean += a;
    mean /= areas.size();
    EXPECT_GT(areas[areas.size() / 20] / mean, 0.25);
    EXPECT_LT(areas[areas.size() * 19 / 20] / mean, 1.5);
    EXPECT_LT(areas.back() / mean, 2.0);
}

TEST(AssetsWater, TheLightmappedCityGivesEveryTriangleNineteenParticles)
{
    std::unique_ptr<MeshBase> m = load("assets/city/city_lightmapped.obj");
    ASSERT_TRUE(m);
    long sum = 0;
    for (int s = 0; s < m->numSubmeshes(); ++s) {
        for (const Vec3i& t : m->indices(s)) {
            // As the emission computes it: single precision, mesh coordinates.
            Vec3f a = m->getPosition(t.x), b = m->getPosition(t.y), c = m->getPosition(t.z);
            // Flooring in single precision matters: a triangle whose area comes out as 18.99 here
            // fails, even if double precision would round it up to 19.
            float area = (b - a).cross(c - a).length() / 2;
            ASSERT_EQ((int)std::floor(area), 19) << "submesh " << s;
            sum += (long)std::floor(area);
        }
    }
    // This holds only if the submeshes' triangles add up to numTriangles, so no triangle is left
    // outside a submesh or counted twice.
    EXPECT_EQ(sum, 19L * m->numTriangles());
    // In the under-water city's frame: the same footprint, on the ground.
    Vec3f lo, hi;
    m->getBBox(lo, hi);
    // cityToWorld adds an offset and then scales by a positive factor, so the box's low corner
    // maps to the world's low corner.
    Vec3f wlo = cityToWorld(lo), whi = cityToWorld(hi);
    EXPECT_NEAR(wlo.x, city::kWorldX0, 1.0f);
    // The lightmapped city spans 30 cells of the under-water city's grid in x.
    EXPECT_NEAR(whi.x, city::kWorldX0 + 30 * city::kWorldCell, 1.0f);
    EXPECT_NEAR(wlo.y, 0.0f, 1.0f);
    EXPECT_NEAR(wlo.z, city::kWorldZ0, 1.0f);
    std::unique_ptr<MeshBase> water = load("assets/city/Scifi downtown city.obj");
    ASSERT_TRUE(water);
    Vec3f olo, ohi;
    water->getBBox(olo, ohi);
    // Both meshes go through the same matrix, so their tops can be compared directly.
    EXPECT_GT(cityToWorld(ohi).y, whi.y);   // the same towers, crowned
    EXPECT_NEAR(cityToWorld(olo).y, 0.0f, 2.0f);
}

TEST(AssetsWater, ImagesHaveTheirSizesAndSpritesAreSymmetric)
{
    struct Case {
        std::string path;
        unsigned width, height;
        bool symmetric;
    };
    const Case cases[] = {
        {"assets/bokeh.png", 128, 128, true},
        {"assets/sparkle.png", 128, 128, true},
        {"assets/bokeh2.png", 512, 128, true},
        {"assets/tunnel/synthetic_metal_04_diffuse.png", 512, 512, false},
        {"assets/tunnel/synthetic_metal_04_normal.png", 512, 512, false},
        {"assets/tunnel/synthetic_metal_04_specular.png", 512, 512, false},
        {"assets/AVMT300/AVMT300_diffuse.png", 512, 128, false},
        {"assets/Submarine/sub_hull.png", 512, 256, false},
        {"assets/Submarine/sub_sail.png", 256, 256, false},
        {"assets/city/city_streets.png", 1024, 1024, false},
        {"assets/city/lm_walls.png", 1024, 512, false},
        {"assets/city/lm_roofs.png", 512, 512, false},
        {"assets/city/lm_ground.png", 512, 512, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<unsigned char> px;
        unsigned w = 0, h = 0;
        // Decoding into a vector without a colour type gives 8-bit RGBA, 4 bytes per pixel, which
        // the indexing below relies on. A nonzero result is a decode error.
        ASSERT_EQ(lodepng::decode(px, w, h, c.path), 0u);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        if (!c.symmetric)
            continue;
        // Each frame (a square of the image's height) mirrors top to bottom and left to right.
        bool lit = false;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                // frame is the first column of the square frame that holds x, and fx is the offset
                // within it. In bokeh2 (512 by 128), x = 300 gives frame 256 and fx 44, mirrored
                // at column 256 + 127 - 44 = 339.
                unsigned frame = x / h * h, fx = x - frame;
                const unsigned char* p = &px[(y * w + x) * 4];
                const unsigned char* q = &px[((h - 1 - y) * w + x) * 4];
                const unsigned char* r = &px[(y * w + frame + h - 1 - fx) * 4];
                // Only alpha is compared; the colour channels may differ between mirrored pixels.
                ASSERT_EQ(p[3], q[3]) << x << "," << y;
                ASSERT_EQ(p[3], r[3]) << x << "," << y;
                lit = lit || p[3] > 200;
                // The frame's left column and top row must be nearly transparent; by the mirror
                // checks above, the right and bottom edges follow.
                if (x == frame || y == 0) {
                    ASSERT_LT(p[3], 8) << "sprite touches its border at " << x << "," << y;
                }
            }
        EXPECT_TRUE(lit);
    }
    // The normal map points out of the surface everywhere.
    std::vector<unsigned char> n;
    unsigned w, h;
    ASSERT_EQ(lodepng::decode(n, w, h, "assets/tunnel/synthetic_metal_04_normal.png"), 0u);
    // Checks byte 2, the blue channel (z), of every RGBA pixel, with no sampling stride.
    for (size_t i = 0; i < n.size(); i += 4)
        ASSERT_GT(n[i + 2], 128);
}

TEST(AssetsWater, TheCommittedFilesAreWhatTheToolWrites)
{
    // The text files; the images take the tool seconds to bake and are compared by
    // scripts/make-assets --check.
    city::Plan plan = city::makePlan();
    // Each generator writes its triangle count into tris; only the last value survives, and it is
    // not checked.
    int tris = 0;
    std::vector<std::pair<std::string, std::string>> files = {
        {"assets/star_curve.txt", paths::format(paths::star())},
        {"assets/AVMT300/AVMT300sub.obj", models::missileObj(tris)},
        {"assets/Submarine/submarine.obj", models::submarineObj(models::kSubTriangleArea, tris)},
        {"assets/city/Scifi downtown city.obj", citymesh::cityObj(plan, tris)},
    };
    // The voxels come from the same plan and feed the face list of the lightmapped city.
    litcity::Voxels vox = litcity::voxels(plan);
    files.push_back({"assets/city/city_lightmapped.obj", litcity::obj(litcity::faces(plan, vox), tris)});
    for (int k = 0; k < 4; ++k)
        files.push_back({"assets/ribbon_path_" + std::to_string(k + 1) + ".txt", paths::format(paths::ribbon(k))});
    for (int k = 0; k < 3; ++k)
        files.push_back({"assets/cam_path_water_" + std::to_string(k + 1) + ".txt", paths::format(paths::cameraFor(k))});
    for (int n = 1; n <= 8; ++n)
        files.push_back({"assets/particle_city/cam_path_water_" + std::to_string(n) + ".txt",
                         paths::format(paths::tunnel(n))});
    for (const auto& f : files)
        EXPECT_TRUE(f.second == readText(f.first)) << f.first << " is stale: run build/tools/water/tool_water";
}
