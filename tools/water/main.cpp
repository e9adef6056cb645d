// Writes the data files of the under-water scene, the tunnel scene and the final scene.
//
//   tool_water [--check] [DIR]
//
// DIR defaults to assets (run from the repository root). --check writes nothing and fails
// when a file differs from what this tool would write. Before writing, the tool checks
// that every ribbon and camera path keeps clear of the buildings and fails if one does
// not. What each file holds is described in the header that makes it.
#define STB_TRUETYPE_IMPLEMENTATION
#include "tools/common/ToolFiles.hpp"
#include "tools/common/ToolPng.hpp"
#include "tools/water/City.hpp"
#include "tools/water/CityPlan.hpp"
#include "tools/water/LitCity.hpp"
#include "tools/water/Logos.hpp"
#include "tools/water/Metal.hpp"
#include "tools/water/Models.hpp"
#include "tools/water/Paths.hpp"
#include "tools/water/Sprites.hpp"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One generated file: where it goes and its complete bytes. Every generator appends to a single
// list, and only the final loop writes or checks them, so a failure that returns earlier leaves no
// file written by this run.
struct Output {
    std::string path, data;
};

// Encodes a sprite's four-channel image as an RGBA PNG and appends it to the list. On an encoding
// failure it returns false and appends nothing.
bool addPng(std::vector<Output>& out, const std::string& path, const sprites::Image& img)
{
    std::string png;
    if (!tool::encodePng("tool_water", img.rgba, img.width, img.height, LCT_RGBA, png))
        return false;
    out.push_back({path, png});
    return true;
}

// The same for the three-channel raster images, encoded as RGB.
bool addPng(std::vector<Output>& out, const std::string& path, const raster::Image& img)
{
    std::string png;
    if (!tool::encodePng("tool_water", img.px, img.width, img.height, LCT_RGB, png))
        return false;
    out.push_back({path, png});
    return true;
}

// Smallest distance to a building from a ribbon (the whole spline) or from a camera path
// (the stretch from control point 1 to n - 2 that the camera travels).
double pathClearance(const city::Plan& plan, const paths::List& p, bool camera)
{
    // Starts far above any real distance so that the first sample sets the minimum.
    double best = 1e30;
    if (camera) {
        // Camera parameters run from 0 to size - 3 in steps of 0.02. The 1e-9 keeps the last
        // sample despite rounding in the repeated additions. For example, 7 points give u up to
        // 4.0, which is 201 samples.
        for (double u = 0; u <= p.size() - 3.0 + 1e-9; u += 0.02)
            best = std::min(best, city::clearance(plan, paths::cameraPoint(p, u)));
        return best;
    }
    // Ribbons sample the whole spline, with t from 0 to size - 1. For example, 5 points give t up
    // to 4.0.
    for (double t = 0; t <= p.size() - 1.0 + 1e-9; t += 0.02)
        best = std::min(best, city::clearance(plan, paths::catmullRom(p, t)));
    return best;
}

} // namespace

// Exit status is 2 for bad arguments. It is 1 when a path is too close to a building, when a
// generator or the font fails, when writing or checking fails, or when any file differs. It is 0
// otherwise.
int main(int argc, char** argv)
{
    bool check = false;
    const char* dirArg = "assets";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dirArg, 1))
        return 2;
    const std::string dir = dirArg;
    city::Plan plan = city::makePlan();

    // Paths first: a path that runs into a building is a design error, not data.
    bool clear = true;
    // Prints every path's clearance and only clears the flag, so all offending paths are listed
    // before the tool stops.
    auto report = [&](const std::string& name, const paths::List& p, bool camera, double need) {
        double c = pathClearance(plan, p, camera);
        std::printf("%-42s %2zu points, clearance %6.0f\n", name.c_str(), p.size(), c);
        if (c < need) {
            std::fprintf(stderr, "tool_water: %s passes within %.0f of a building\n", name.c_str(), c);
            clear = false;
        }
    };
    std::vector<Output> out;
    // The star curve is written without a clearance check.
    out.push_back({dir + "/star_curve.txt", paths::format(paths::star())});
    for (int k = 0; k < 4; ++k) {
        std::string name = dir + "/ribbon_path_" + std::to_string(k + 1) + ".txt";
        // Ribbons are measured along their whole spline and must keep at least 60 from every
        // building.
        report(name, paths::ribbon(k), false, 60);
        out.push_back({name, paths::format(paths::ribbon(k))});
    }
    for (int k = 0; k < 3; ++k) {
        std::string name = dir + "/cam_path_water_" + std::to_string(k + 1) + ".txt";
        paths::List c = paths::cameraFor(k);
        // The scene cameras are measured only over the travelled stretch and need 100.
        report(name, c, true, 100);
        out.push_back({name, paths::format(c)});
    }
    for (int n = 1; n <= 8; ++n) {
        std::string name = dir + "/particle_city/cam_path_water_" + std::to_string(n) + ".txt";
        paths::List c = paths::tunnel(n);
        // Tunnel paths 1 to 4 are checked as whole splines and paths 5 to 8 as camera stretches,
        // all against 60.
        report(name, c, n > 4, 60);
        out.push_back({name, paths::format(c)});
    }
    // Any path that failed stops the tool here, before any mesh or texture is built.
    if (!clear)
        return 1;

    if (!addPng(out, dir + "/bokeh.png", sprites::bokeh()) ||
        !addPng(out, dir + "/sparkle.png", sprites::sparkleSprite()) ||
        !addPng(out, dir + "/bokeh2.png", sprites::bokehStrip()))
        return 1;

    // A single counter receives each mesh's triangle count and is printed right after that mesh is
    // made.
    int triangles = 0;
    out.push_back({dir + "/AVMT300/AVMT300sub.obj", models::missileObj(triangles)});
    std::printf("missile: %d triangles\n", triangles);
    out.push_back({dir + "/AVMT300/AVMT300sub.mtl", models::missileMtl()});
    out.push_back({dir + "/Submarine/submarine.obj", models::submarineObj(models::kSubTriangleArea, triangles)});
    std::printf("submarine: %d triangles\n", triangles);
    out.push_back({dir + "/Submarine/submarine.mtl", models::submarineMtl()});
    if (!addPng(out, dir + "/AVMT300/AVMT300_diffuse.png", models::missileTexture()) ||
        !addPng(out, dir + "/Submarine/sub_hull.png", models::hullTexture()) ||
        !addPng(out, dir + "/Submarine/sub_sail.png", models::sailTexture()))
        return 1;

    out.push_back({dir + "/city/Scifi downtown city.obj", citymesh::cityObj(plan, triangles)});
    std::printf("city: %d triangles\n", triangles);
    out.push_back({dir + "/city/Scifi_downtown_city.mtl", citymesh::cityMtl()});
    for (int s = 0; s < 4; ++s)
        if (!addPng(out, dir + "/city/" + citymesh::facadeName(s) + ".png", citymesh::facade(s)))
            return 1;
    if (!addPng(out, dir + "/city/city_roof.png", citymesh::roofTexture()) ||
        !addPng(out, dir + "/city/city_streets.png", citymesh::streetTexture(plan)) ||
        !addPng(out, dir + "/city/city_seafloor.png", citymesh::seafloorTexture()) ||
        !addPng(out, dir + "/city/city_landmark.png", citymesh::landmarkTexture()))
        return 1;

    {
        // The voxels and faces computed here are shared, so the baked atlases are made from the
        // same faces that go into the mesh file.
        litcity::Voxels vox = litcity::voxels(plan);
        std::vector<litcity::Face> faces = litcity::faces(plan, vox);
        out.push_back({dir + "/city/city_lightmapped.obj", litcity::obj(faces, triangles)});
        std::printf("lightmapped city: %d triangles\n", triangles);
        out.push_back({dir + "/city/city_lightmapped.mtl", litcity::mtl()});
        std::vector<raster::Image> maps = litcity::bake(plan, vox, faces);
        for (int a = 0; a < 3; ++a)
            if (!addPng(out, dir + "/city/" + litcity::atlasName(a) + ".png", maps[a]))
                return 1;
    }
    {
        metal::Maps maps = metal::make();
        const std::string base = dir + "/tunnel/synthetic_metal_04_";
        if (!addPng(out, base + "diffuse.png", maps.diffuse) || !addPng(out, base + "normal.png", maps.normal) ||
            !addPng(out, base + "specular.png", maps.specular))
            return 1;
    }
    {
        // The font is read from a fixed system path. The error names the package that installs it.
        const char* fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        std::string font;
        stbtt_fontinfo info;
        if (!tool::readFile(fontPath, font) || !stbtt_InitFont(&info, (const unsigned char*)font.data(), 0)) {
            std::fprintf(stderr, "tool_water: cannot read the font %s (package fonts-dejavu-core)\n", fontPath);
            return 1;
        }
        // The sign text is built from the upper-case word, while file names and material names use
        // the word as written.
        for (const char* word : {"tevro", "pelun"}) {
            std::string upper = word;
            for (char& ch : upper)
                ch = (char)std::toupper((unsigned char)ch);
            logo::Mesh mesh;
            if (!logos::build(info, upper.c_str(), mesh)) {
                std::fprintf(stderr, "tool_water: the sign %s could not be triangulated\n", word);
                return 1;
            }
            out.push_back({dir + "/city_logos/" + word + ".obj", logos::obj(mesh, word, triangles)});
            std::printf("sign %s: %d triangles\n", word, triangles);
            out.push_back({dir + "/city_logos/" + word + ".mtl", logos::mtl(word)});
        }
        if (!addPng(out, dir + "/city_logos/sign_face.png", logos::faceTexture()))
            return 1;
    }

    // writeOrCheck counts the files that differ. Any nonzero count gives exit status 1 even when
    // every write or check call succeeded.
    int differing = 0;
    for (const Output& o : out)
        if (!tool::writeOrCheck("tool_water", check, o.path, o.data, differing))
            return 1;
    return differing ? 1 : 0;
}
