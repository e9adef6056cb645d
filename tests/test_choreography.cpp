// What the committed timeline shows, without GL: the tracks evaluated from rocket/sync, the
// camera placed from the committed paths the way each scene places it, and the objects the
// timeline promises projected through that camera. The submarine's centre, the head of the
// fourth ribbon and the meteor's head must lie inside the frame over the stretches of music
// claimed below.
#include "platform/CameraControls.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelGeometry.hpp"
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

using namespace FW;

namespace {

const std::string SourceDir = VELMORA_SOURCE_DIR;
const F64 SecondsPerBar = 240.0 / 138.0;

class Tracks {
public:
    Tracks() : device(createSyncDevice((SourceDir + "/rocket/sync").c_str())) {}
    ~Tracks() { destroySyncDevice(device); }
    bool ok() const { return device != nullptr; }
    F32 at(const char* name, F64 bar) const
    {
        return getTrackValue(getSyncTrack(device, name), bar * SecondsPerBar * SyncRowsPerSecond);
    }

private:
    SyncDevice* device;
};

std::vector<Vec3f> points(const std::string& file)
{
    std::vector<Vec3f> p;
    readPointFile(SourceDir + "/assets/" + file, p);
    return p;
}

// Clip coordinates inside the frame (with a margin, as a fraction of the half extent) and in
// front of the camera, between its planes.
struct Projection {
    bool inside;
    F32 x, y;
};
Projection project(const CameraControls& cam, const Vec3f& p, F32 margin)
{
    Vec4f c = cam.getCameraToClip() * cam.getWorldToCamera() * Vec4f(p, 1.0f);
    Projection r = {false, 0.0f, 0.0f};
    if (!(c.w > 0.0f))
        return r;
    r.x = c.x / c.w;
    r.y = c.y / c.w;
    F32 z = c.z / c.w;
    F32 lim = 1.0f - margin;
    r.inside = std::fabs(r.x) <= lim && std::fabs(r.y) <= lim && z >= 0.0f && z <= 1.0f;
    return r;
}

// The under-water scene's camera at a bar: its path, its look at the head of the ribbon it
// follows, the lens of the track fov and the scene's planes.
struct Water {
    std::vector<std::vector<Vec3f>> cameraPaths;
    std::vector<Curve> ribbons;
    Water()
    {
        for (int n = 1; n <= 3; ++n)
            cameraPaths.push_back(points("cam_path_water_" + std::to_string(n) + ".txt"));
        for (int n = 1; n <= 4; ++n)
            ribbons.push_back(evalCatmullRomspline(points("ribbon_path_" + std::to_string(n) + ".txt"), 240, false,
                                                   0.0f, 0.0f));
    }
    CameraControls camera(const Tracks& t, F64 bar) const
    {
        CameraControls c;
        c.m_near = 0.5f;
        c.m_far = 14950.0f;
        c.m_fov = t.at("fov", bar);
        F32 idx = t.at("cam_idx", bar), time = t.at("cam_time", bar), end = t.at("ribbon_end", bar);
        c.m_position = cameraPathPosition(cameraPaths, idx, time, c.m_position);
        c.m_forward = cameraLookDirection(ribbons, idx, end, c.m_position, c.m_forward);
        return c;
    }
};

// Steps through [from, to] bars a sixteenth of a bar at a time and counts where check holds.
template <class F> void expectThroughout(F64 from, F64 to, const char* what, F check)
{
    S32 misses = 0;
    for (F64 bar = from; bar <= to + 1e-9; bar += 1.0 / 16.0) {
        std::string where;
        if (!check(bar, where)) {
            ++misses;
            ADD_FAILURE() << what << " outside the frame at bar " << bar << " (" << bar * SecondsPerBar << " s) "
                          << where;
        }
        if (misses > 8)
            return;
    }
}

std::string at(const Projection& p)
{
    return "at clip (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

} // namespace

TEST(Choreography, TheSubmarineIsInTheFrameBeforeItBreaksUp)
{
    Tracks t;
    ASSERT_TRUE(t.ok());
    Water w;
    // It breaks up on the first beat of drop 1, with the camera closing in on it from bar 28: in the frame for the
    // five and a half seconds before (bars 28.75-31.9) and the first two bars of the break-up.
    EXPECT_EQ(t.at("sub_expl", 31.9), 0.0f);
    EXPECT_EQ(t.at("sub_expl", 32.0), 1.0f);
    const Vec4f knob1(0.0f), knob2(0.6f, 0.0f, 0.0f, 0.0f);   // the scene's knobs as it starts
    expectThroughout(28.75, 34.0, "the submarine", [&](F64 bar, std::string& where) {
        CameraControls c = w.camera(t, bar);
        Mat4f s = submarineTransform(t.at("cam_idx", bar), t.at("cam_time", bar), t.at("sub_off", bar), knob1, knob2);
        Projection p = project(c, s.transformPoint(Vec3f(0.0f)), 0.15f);
        where = at(p);
        return p.inside;
    });
}

TEST(Choreography, TheFourthRibbonIsInTheFrameOnTheSecondPath)
{
    Tracks t;
    ASSERT_TRUE(t.ok());
    Water w;
    ASSERT_EQ(w.ribbons.size(), 4u);
    // Its head and a point halfway down its drawn stretch, while the camera trails ribbon 2.
    expectThroughout(20.25, 23.9, "the fourth ribbon", [&](F64 bar, std::string& where) {
        CameraControls c = w.camera(t, bar);
        Vec3f head, body;
        F32 end = t.at("ribbon_end", bar), start = t.at("ribbon_start", bar);
        if (!lookAtPoint(w.ribbons, 3.0f, end, head) || !lookAtPoint(w.ribbons, 3.0f, 0.5f * (start + end), body))
            return false;
        Projection ph = project(c, head, 0.05f), pb = project(c, body, 0.05f);
        where = "head " + at(ph) + ", body " + at(pb);
        return ph.inside && pb.inside;
    });
}

TEST(Choreography, TheMeteorIsInTheFrameForMostOfItsFall)
{
    Tracks t;
    ASSERT_TRUE(t.ok());
    const std::vector<Vec3f> path7 = points("particle_city/cam_path_water_7.txt");
    const Curve fall = meteorPath();
    ASSERT_GT(fall.size(), 2u);
    // The fall: from the head's first ring to the plaza. Find where it starts and lands.
    F64 start = -1.0, land = -1.0;
    for (F64 bar = 60.0; bar < 84.0; bar += 1.0 / 16.0) {
        F32 scene = t.at("scene_index", bar), head = t.at("ribbon_end", bar);
        if (scene >= 3.0f && scene < 4.0f && start < 0.0 && head > 0.0f)
            start = bar;
        if (start >= 0.0 && land < 0.0 && head >= (F32)fall.size() - 1.0f)
            land = bar;
    }
    ASSERT_GE(start, 0.0) << "the meteor never falls";
    ASSERT_GT(land, start) << "the meteor never lands";
    // The camera follows it from the first sixth of the fall to the impact.
    F64 from = start + (land - start) / 6.0;
    CameraControls c;
    c.m_near = 30.0f;   // as the space scene leaves it
    c.m_far = 400000.0f;
    expectThroughout(from, land, "the meteor", [&](F64 bar, std::string& where) {
        TunnelCameraTracks m;
        m.camIdx = t.at("cam_idx", bar);
        m.camTime = t.at("cam_time", bar);
        m.sphereR = t.at("sphere_r", bar);
        m.sphereA = t.at("sphere_a", bar);
        m.sphereTheta = t.at("sphere_theta", bar);
        c.m_fov = t.at("fov", bar);
        c.m_position = tunnelCameraPosition(m, path7, c.m_position);
        Vec3f look(t.at("look_at_x", bar), t.at("look_at_y", bar), t.at("look_at_z", bar));
        c.m_forward = tunnelLookDirection(c.m_position, look, c.m_forward);
        S32 ring = std::min((S32)t.at("ribbon_end", bar), (S32)fall.size() - 1);
        Projection p = project(c, fall[ring].V, 0.1f);
        where = at(p);
        return p.inside;
    });
}
