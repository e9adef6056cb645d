// The under-water scene on a small fixture (a box city, a six-triangle missile, a
// two-triangle submarine with a red and a green texture, short paths) at 320 x 180: its 24
// programs, the tubes it builds, frames without GL errors that leave the GL state as they
// found it, the city's shadow unit, the submarine's per-particle textures through the
// bindless emulation, the action table (refused pop, dropped pick, debug re-sampling,
// saving, picking at the current window size) and the stops on missing or short data.
#include "platform/CommonControls.hpp"
#include "platform/Image.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace FW;

namespace {

const int W = 320;
const int H = 180;

void writePng(const std::string& path, Vec2i size, U8 r, U8 g, U8 b, bool disc)
{
    Image img(size, ImageFormat_R8G8B8A8);
    U8* p = img.getMutablePtr();
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            F32 dx = (x + 0.5f) / size.x * 2.0f - 1.0f, dy = (y + 0.5f) / size.y * 2.0f - 1.0f;
            U8 a = (!disc || dx * dx + dy * dy < 1.0f) ? 255 : 0;
            U8* q = p + ((size_t)y * size.x + x) * 4;
            q[0] = r, q[1] = g, q[2] = b, q[3] = a;
        }
    ASSERT_TRUE(exportImage(path.c_str(), &img)) << path;
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string pointList(const std::vector<Vec3f>& pts) { return formatPointList(pts); }

// The fixture's world: the box city covers x 2000..3000, y 1000..3000, z 2800..3800.
void writeFixture(const std::string& dir)
{
    for (const char* d : {"assets", "assets/AVMT300", "assets/Submarine", "assets/city", "assets/city_logos",
                          "assets/particle_city"})
        mkdir((dir + "/" + d).c_str(), 0755);
    const std::string a = dir + "/assets/";
    writePng(a + "bokeh.png", Vec2i(16, 16), 255, 255, 255, true);
    writePng(a + "sparkle.png", Vec2i(16, 16), 255, 240, 200, true);

    // A four-tip star, closed by repeating the first point.
    std::vector<Vec3f> star;
    for (int i = 0; i <= 8; ++i) {
        F32 ang = (F32)(i % 8) * 0.785398f, r = (i % 2) ? 1.0f : 2.5f;
        star.push_back(Vec3f(r * std::cos(ang), r * std::sin(ang), 0.0f));
    }
    writeText(a + "star_curve.txt", pointList(star));
    for (int k = 0; k < 4; ++k) {
        F32 z = 2600.0f + 250.0f * k;
        writeText(a + "ribbon_path_" + std::to_string(k + 1) + ".txt",
                  pointList({Vec3f(1200, 1500, z), Vec3f(1800, 1700, z), Vec3f(2500, 2000, z + 100),
                             Vec3f(3200, 1800, z), Vec3f(3800, 1600, z)}));
    }
    for (int k = 0; k < 3; ++k)
        writeText(a + "cam_path_water_" + std::to_string(k + 1) + ".txt",
                  pointList({Vec3f(1000, 2200, 1200), Vec3f(1500, 2300, 1300 + 100 * k), Vec3f(2200, 2400, 1400),
                             Vec3f(2900, 2300, 1500), Vec3f(3600, 2200, 1400)}));

    // Missile: a cone, nose at x = -13, a square base at x = 13.
    writeText(a + "AVMT300/AVMT300sub.mtl", "newmtl body\nKd 1 1 1\nKs 0.6 0.6 0.6\nNs 40\nmap_Kd body.png\n");
    writePng(a + "AVMT300/body.png", Vec2i(4, 4), 200, 200, 210, false);
    writeText(a + "AVMT300/AVMT300sub.obj",
              "mtllib AVMT300sub.mtl\nv -13 0 0\nv 13 1 1\nv 13 -1 1\nv 13 -1 -1\nv 13 1 -1\nvt 0 0\nvt 1 1\n"
              "usemtl body\nf 1/1 2/2 3/2\nf 1/1 3/2 4/2\nf 1/1 4/2 5/2\nf 1/1 5/2 2/2\nf 2/2 4/2 3/2\nf 2/2 5/2 4/2\n");

    // Submarine: a red triangle left of a green one, facing +z.
    writeText(a + "Submarine/submarine.mtl",
              "newmtl red\nKd 1 1 1\nmap_Kd red.png\nnewmtl green\nKd 1 1 1\nmap_Kd green.png\n");
    writePng(a + "Submarine/red.png", Vec2i(4, 4), 255, 0, 0, false);
    writePng(a + "Submarine/green.png", Vec2i(4, 4), 0, 255, 0, false);
    writeText(a + "Submarine/submarine.obj",
              "mtllib submarine.mtl\nv -0.9 -0.5 0\nv -0.1 -0.5 0\nv -0.5 0.5 0\nv 0.1 -0.5 0\nv 0.9 -0.5 0\n"
              "v 0.5 0.5 0\nvt 0.5 0.5\nvn 0 0 1\nusemtl red\nf 1/1/1 2/1/1 3/1/1\nusemtl green\nf 4/1/1 5/1/1 6/1/1\n");

    // City: one box tower.
    writeText(a + "city/city.mtl", "newmtl concrete\nKd 0.8 0.8 0.85\nKs 0.2 0.2 0.2\nmap_Kd wall.png\n");
    writePng(a + "city/wall.png", Vec2i(8, 8), 180, 180, 190, false);
    std::ostringstream box;
    box << "mtllib city.mtl\n";
    for (int i = 0; i < 8; ++i)
        box << "v " << ((i & 1) ? 10 : -10) << " " << ((i & 2) ? 40 : 0) << " " << ((i & 4) ? 10 : -10) << "\n";
    box << "vt 0 0\nvt 1 0\nvt 1 1\nusemtl concrete\n";
    const int faces[12][3] = {{1, 2, 4}, {1, 4, 3}, {5, 7, 8}, {5, 8, 6}, {1, 5, 6}, {1, 6, 2},
                              {3, 4, 8}, {3, 8, 7}, {1, 3, 7}, {1, 7, 5}, {2, 6, 8}, {2, 8, 4}};
    for (const auto& f : faces)
        box << "f " << f[0] << "/1 " << f[1] << "/2 " << f[2] << "/3\n";
    writeText(a + "city/Scifi downtown city.obj", box.str());

    for (const char* n : {"tevro", "pelun"}) {
        writeText(a + "city_logos/" + n + ".mtl", "newmtl sign\nKd 0.9 0.3 0.6\n");
        writeText(a + "city_logos/" + n + ".obj",
                  std::string("mtllib ") + n + ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl sign\nf 1 2 3\n");
    }
}

class WaterScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        NEED_DISPLAY();
        vtest::useThreadsafeDeathTests();
        ASSERT_FALSE(scratch.path.empty());
        dir = scratch.path;
        ASSERT_EQ(symlink((vtest::sourceDir() + "/shaders").c_str(), (dir + "/shaders").c_str()), 0);
        writeFixture(dir);
        cwd.reset(new vtest::ScopedCwd(dir));

        window.reset(new Window());
        window->setSize(Vec2i(W, H));
        gl = window->getGL();
        g_texturePool = new TexturePool();
        out = vtest::newSceneTarget(W, H, &outColor);
        camera.m_fov = 64.0f;
        camera.m_near = 0.5f;
        camera.m_far = 14950.0f;
        camera.m_aspectRatio = (F32)H / (F32)W;

        g_track_cam_idx = 0.0f;
        g_track_cam_time = 1.0f;
        g_track_ribbon_start = 0.0f;
        g_track_ribbon_end = 300.0f;
        g_track_rr_alpha = 0.0f;
        g_track_rocket_triangles = 1e6f;
        g_track_sub_off = 0.0f;
        g_track_sub_expl = 0.0f;
        g_track_lg_decay = 0.0f;
        g_track_city_sine_t = 0.3f;
        g_track_grad_mix = 0.5f;
        g_track_grad_r = 0.4f;
        g_track_grad_g = 0.2f;
        g_track_grad_b = 0.6f;
        g_frameTime = 1.0f / 30.0f;
    }

    void TearDown() override
    {
        delete scene;
        delete out;
        window.reset();
        cwd.reset();
    }

    TessellationTestScene* makeScene()
    {
        scene = new TessellationTestScene(&camera, "tess_test", gl, W, H, out);
        return scene;
    }

    void frame()
    {
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->render(*window, camera);
    }

    static std::vector<F32> read(GLuint tex, S32 w = W, S32 h = H)
    {
        std::vector<F32> px((size_t)w * h * 4);
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }

    S32 uniformInt(const char* program, const char* name) const
    {
        GLContext::Program* p = gl->getProgram(program);
        S32 v = -12345;
        if (p && p->getUniformLoc(name) != -1)
            glGetUniformiv(p->getHandle(), p->getUniformLoc(name), &v);
        return v;
    }

    vtest::TempDir scratch{"water"};
    std::string dir;
    std::unique_ptr<vtest::ScopedCwd> cwd;
    std::unique_ptr<Window> window;
    GLContext* gl = nullptr;
    CameraControls camera;
    RenderTarget* out = nullptr;
    GLuint outColor = 0;
    TessellationTestScene* scene = nullptr;
};

} // namespace

// The bokeh step moves the motes by the frame's interval: not at all in a frame of no time,
// rising 12 to 42 units a second (swaying at most 9 across) in one of 1/20 s, and no further
// than a tenth of a second allows in a stalled one.
TEST_F(WaterScene, TheBokehRisesByTheFramesInterval)
{
    makeScene();
    auto motes = [&] {
        std::vector<Vec4f> v((size_t)scene->bokehCount);
        glBindBuffer(GL_COPY_READ_BUFFER, scene->bokehVbo);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(Vec4f)), v.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return v;
    };
    const struct { F32 frameTime, dt; } cases[] = {{0.0f, 0.0f}, {0.05f, 0.05f}, {1.0f, 0.1f}};
    for (const auto& c : cases) {
        std::vector<Vec4f> before = motes();
        g_frameTime = c.frameTime;
        frame();
        std::vector<Vec4f> after = motes();
        size_t wrong = 0, wrapped = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            const Vec4f& a = before[i];
            const Vec4f& b = after[i];
            F32 rise = b.y - a.y;
            if (rise < 0.0f && a.y + 42.0f * c.dt > 13000.0f) {   // came back in at the bottom
                ++wrapped;
                rise += 13000.0f - 20.0f;
            }
            const F32 slack = 1e-3f;
            bool ok = rise >= 12.0f * c.dt - slack && rise <= 42.0f * c.dt + slack &&
                      std::fabs(b.x - a.x) <= 9.0f * c.dt + slack && std::fabs(b.z - a.z) <= 9.0f * c.dt + slack &&
                      b.w == a.w;
            if (c.dt == 0.0f)
                ok = b == a;
            wrong += ok ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u) << "frame time " << c.frameTime;
        EXPECT_LT(wrapped, before.size() / 100) << "frame time " << c.frameTime;
    }
    g_frameTime = 1.0f / 30.0f;
}

TEST_F(WaterScene, ConstructionBuildsEveryProgramTheTubesAndTheMissile)
{
    makeScene();
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // The registered name of each slot; the first is the scene's own.
    const char* const names[TessellationTestScene::Program_Count] = {
        "tess_test", "water_surface_render_tess", "tessDisplayProgram", "godray_blur_name_tess",
        "godray_raymarch_tess", "tessLightRender", "tessCombine", "tessStaticMeshRender",
        "tessStaticMeshLightRender", "renderCurveNoTessProgram", "missileProgram", "mMissileLightProgramName",
        "mCityLightProgramName", "mCityProgramName", "mCityAuthorLogoProgramName", "underwater_particle_render",
        "underwater_particle_update", "render_submarine", "render_light_submarine", "submarine_sdf_move",
        "underwater_mesh_curve_render", "underwater_mesh_curve_render_light", "submarine_godray_city_scene",
        "billboard_lens_city"};
    for (S32 i = 0; i < TessellationTestScene::Program_Count; ++i) {
        const std::string n = names[i];
        EXPECT_EQ(scene->programs[i].name, n);
        EXPECT_NE(gl->getProgram(n), nullptr) << n;
        EXPECT_EQ(gl->getProgram(n), scene->programs[i].program) << n;
    }
    EXPECT_EQ(scene->knobs[1], Vec4f(0.6f, 0.0f, 0.0f, 0.0f));
    for (S32 k = 0; k < 10; ++k) {
        if (k != 1) {
            EXPECT_EQ(scene->knobs[k], Vec4f(0.0f)) << k;
        }
    }

    // Nine star points: (9 - 1) x 21 samples per ring.
    const S32 a = scene->starPointCount;
    ASSERT_EQ(a, 8 * 21);
    ASSERT_EQ((S32)scene->starProfile.size(), a);
    ASSERT_EQ(scene->ribbonVaos.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const Curve& path = scene->ribbonCurves[k];
        const S32 b = (S32)path.size();
        ASSERT_EQ(scene->ribbonSamples[k], b);
        GLint ibytes = 0, vbytes = 0;
        glBindVertexArray(scene->ribbonVaos[k]);
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &ibytes);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, scene->ribbonVbos[k]);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &vbytes);
        EXPECT_EQ(ibytes, 6 * (a - 1) * (b - 1) * 4) << k;
        EXPECT_EQ(vbytes, a * b * 32) << k;
        // Ring r holds vertices a r .. a r + a - 1 around sample r, normals pointing away from it.
        std::vector<F32> v((size_t)vbytes / 4);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, v.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // The front faces, as the draw sets them, are the outer ones: culling keeps the outside.
        std::vector<U32> idx(6);
        glBindVertexArray(scene->ribbonVaos[k]);
        glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 24, idx.data());
        glBindVertexArray(0);
        for (int t = 0; t < 2; ++t) {
            auto P = [&](U32 i) { return Vec3f(v[i * 8], v[i * 8 + 1], v[i * 8 + 2]); };
            Vec3f g = (P(idx[t * 3 + 1]) - P(idx[t * 3])).cross(P(idx[t * 3 + 2]) - P(idx[t * 3]));
            Vec3f n(v[idx[t * 3] * 8 + 4], v[idx[t * 3] * 8 + 5], v[idx[t * 3] * 8 + 6]);
            F32 ccwOut = g.dot(n);
            EXPECT_EQ(scene->ribbonFrontFaces[k], ccwOut >= 0.0f ? (GLenum)GL_CCW : (GLenum)GL_CW) << "tube " << k;
        }
        for (S32 r : {0, b / 2, b - 1}) {
            for (S32 j = 0; j < a; j += 7) {
                const F32* q = &v[((size_t)r * a + j) * 8];
                Vec3f pos(q[0], q[1], q[2]), n(q[4], q[5], q[6]);
                Vec3f off = pos - path[r].V;
                EXPECT_LT(off.length(), 2.5f * 8.0f + 0.5f) << "ring " << r;
                EXPECT_GT(n.dot(off), 0.0f) << "outward normal, ring " << r << " point " << j;
            }
        }
    }
    // Six triangles, drawn nose first.
    EXPECT_EQ(scene->missileVertexCount, 18);
    std::vector<F32> m(18 * 8);
    glBindBuffer(GL_ARRAY_BUFFER, scene->missileVbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(m.size() * 4), m.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    F32 prev = 1e9f;
    for (int t = 0; t < 6; ++t) {
        F32 z = m[(t * 3) * 8 + 2] + m[(t * 3 + 1) * 8 + 2] + m[(t * 3 + 2) * 8 + 2];
        EXPECT_LE(z, prev) << "triangle " << t;
        prev = z;
    }
    EXPECT_EQ(scene->particleCount, 200);
}

TEST_F(WaterScene, FramesDrawWithoutErrorAndLeaveTheGLStateAsTheyFoundIt)
{
    makeScene();
    GLint stackP = 0, stackM = 0;
    glMatrixMode(GL_MODELVIEW);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &stackP);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackM);
    std::vector<F32> first;
    struct Setting {
        F32 camIdx, camTime, ribbonEnd, lgDecay, subExpl, rr;
        bool debug;
    };
    const Setting settings[] = {{0.0f, 0.5f, 200.0f, 0.0f, 0.0f, 0.0f, false},
                                {2.0f, 2.0f, 900.0f, 0.95f, 1.0f, 2.0f, true}};
    for (const Setting& s : settings) {
        g_track_cam_idx = s.camIdx;
        g_track_cam_time = s.camTime;
        g_track_ribbon_end = s.ribbonEnd;
        g_track_lg_decay = s.lgDecay;
        g_track_sub_expl = s.subExpl;
        g_track_rr_alpha = s.rr;
        if (scene->debugCurves != s.debug)
            scene->debugCurves = s.debug;
        for (int f = 0; f < 2; ++f) {
            frame();
            ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << s.camIdx;
        }
        std::vector<F32> px = read(outColor);
        F32 lo = 1e9f, hi = -1e9f;
        for (size_t i = 0; i < px.size(); i += 4) {
            F32 l = px[i] + px[i + 1] + px[i + 2];
            lo = std::min(lo, l);
            hi = std::max(hi, l);
            ASSERT_TRUE(std::isfinite(l));
        }
        EXPECT_GT(hi - lo, 1e-3f) << "the picture is not one colour";
        if (first.empty())
            first = px;
        else
            EXPECT_NE(first, px) << "two settings, two pictures";

        EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
        EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        // The G-buffer pass leaves two layers out of its writes; every draw buffer writes
        // again afterwards.
        for (GLuint b = 0; b < 4; ++b) {
            GLboolean colourMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
            glGetBooleani_v(GL_COLOR_WRITEMASK, b, colourMask);
            for (GLboolean m : colourMask)
                EXPECT_EQ(m, (GLboolean)GL_TRUE) << "draw buffer " << b;
        }
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLint v = -1;
        glGetIntegerv(GL_FRONT_FACE, &v);
        EXPECT_EQ(v, GL_CCW);
        glGetIntegerv(GL_MATRIX_MODE, &v);
        EXPECT_EQ(v, GL_MODELVIEW);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &v);
        EXPECT_EQ(v, stackP);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &v);
        EXPECT_EQ(v, stackM);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
        EXPECT_EQ(v, 0);
        glGetIntegerv(GL_CURRENT_PROGRAM, &v);
        EXPECT_EQ(v, 0);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
        EXPECT_EQ(v, 0);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &v);
        EXPECT_EQ(v, 0);
        glGetIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &v);
        EXPECT_EQ(v, 0);
    }
    // The city reads its shadow map from a unit its own textures do not take.
    EXPECT_EQ(uniformInt("mCityProgramName", "depthMap"), 3);
}

// The tubes drawn through the light view's program into a close-up of the second tube's
// head, once thinned for an eye inside the first tube (every ring) and once for the
// close-up's own camera, which thins them (the widest stride, from this far, and round the section of the
// rings furthest from it): the thinned tubes cover the same texels at the same distances but
// for the odd texel along an edge, so the vertex shader reads the kept rings' records.
// (Which rings and samples it keeps, the stretch's ends among them, the maths test holds
// exactly.)
TEST_F(WaterScene, ThinnedTubesCoverWhatTheFullTubesCover)
{
    makeScene();
    g_track_ribbon_start = 40.0f;
    g_track_ribbon_end = 517.0f;   // neither end on a multiple of a stride
    const Curve& tube = scene->ribbonCurves[1];
    ASSERT_GT(tube.size(), 600u);
    const Vec3f head = tube[517].V;
    CameraControls viewer = camera;
    viewer.m_position = head + Vec3f(-600.0f, 900.0f, -1500.0f);
    viewer.m_forward = (head - viewer.m_position).normalized();
    const Mat4f close = viewer.getCameraToClip() * viewer.getWorldToCamera();
    const F32 pixelsAtUnit = 0.5f * (F32)H / std::tan(0.5f * viewer.m_fov * 3.14159265f / 180.0f);
    const S32 stride = pickRibbonStride(scene->ribbonDeviations[1], tube, scene->starRadius, 40, 517,
                                        viewer.m_position, pixelsAtUnit, 0.25f);
    ASSERT_GT(stride, 1) << "the close-up thins the tube it looks at";
    const std::vector<S32> sections = ribbonSectionStrides(scene->sectionDeviations, tube, scene->starRadius, 40, 517,
                                                           viewer.m_position, pixelsAtUnit, 0.25f);
    ASSERT_FALSE(sections.empty());
    ASSERT_GT(*std::max_element(sections.begin(), sections.end()), 1) << "and round the section of its far rings";
    auto draw = [&](const Vec3f& eye, std::vector<F32>& out) {
        scene->lightTarget->bind();
        glViewport(0, 0, W, H);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLContext::Program* p = gl->getProgram("underwater_mesh_curve_render_light");
        ASSERT_NE(p, nullptr);
        p->use();
        glUniformMatrix4fv(p->getUniformLoc("toScreen"), 1, GL_FALSE, close.getPtr());
        scene->drawVisibleRibbons(p, false, eye, pixelsAtUnit);
        glUseProgram(0);
        scene->lightTarget->unbind();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        out = read(scene->lightTarget->getTexture(0));
    };
    std::vector<F32> full, thin;
    draw(scene->ribbonCurves[0][300].V, full);
    draw(viewer.m_position, thin);
    S32 covered = 0, differ = 0;
    for (size_t i = 0; i < full.size(); i += 4) {
        const bool a = full[i] > 0.0f, b = thin[i] > 0.0f;
        covered += a ? 1 : 0;
        if (a != b || (a && std::fabs(full[i] - thin[i]) > 2.0f))
            ++differ;
    }
    EXPECT_GT(covered, W * H / 100) << "the close-up shows the tube";
    // A quarter pixel either way flips about one texel in a hundred along the edges.
    EXPECT_LE(differ, covered / 50) << "of " << covered << " texels, stride " << stride;
    EXPECT_NE(full, thin) << "the thinned tubes are drawn as such";
}

TEST_F(WaterScene, SubmarineShaftsRunOnlyWithDecayAndTheSubmarineOnScreen)
{
    makeScene();
    g_track_cam_idx = 0.0f;
    // The paths put the submarine behind or beside the camera; the plan reads the same test.
    g_track_lg_decay = 0.9f;
    frame();
    Vec2f s;
    bool on = submarineScreenPosition(
        Mat4f::perspective(camera.m_fov, camera.m_near, camera.m_far, camera.m_aspectRatio) * camera.getWorldToCamera(),
        scene->getSubmarineTransform(), s);
    EXPECT_EQ(uniformInt("tessCombine", "useSubmarineGodray"), on ? 1 : 0);
    g_track_lg_decay = 0.0f;
    frame();
    EXPECT_EQ(uniformInt("tessCombine", "useSubmarineGodray"), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(WaterScene, AdjacentSubmarineParticlesShowTheirOwnTextures)
{
    makeScene();
    // Camera path index 5 leaves the submarine's model matrix at the identity, and an
    // identity view-projection puts its two triangles straight on the screen.
    g_track_cam_idx = 5.0f;
    auto drawAndCheck = [&](const char* when) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene->gbuffer->framebuffer);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // Light from above grazing the triangles: no highlight to grey the colours.
        scene->renderSubmarine(gl, Mat4f(), Vec3f(0, 1000, 0), Vec3f(0, -1, 0), Vec3f(1.0f), Vec3f(0.0f),
                               Vec3f(0, 0, 10));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << when;
        EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH)) << when;
        EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE)) << when;
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE)) << when;

        // Particles 99 and 100 sit next to each other in the buffer, one on each triangle.
        std::vector<F32> rec(2 * 12);
        glBindBuffer(GL_ARRAY_BUFFER, scene->particleBuffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 99 * 48, 2 * 48, rec.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        std::vector<F32> px = read(scene->gbuffer->diffuse);
        for (int p = 0; p < 2; ++p) {
            int x = (int)((rec[p * 12] * 0.5f + 0.5f) * W), y = (int)((rec[p * 12 + 1] * 0.5f + 0.5f) * H);
            F32 best[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int xx = std::min(std::max(x + dx, 0), W - 1), yy = std::min(std::max(y + dy, 0), H - 1);
                    const F32* q = &px[((size_t)yy * W + xx) * 4];
                    if (q[0] + q[1] > best[0] + best[1])
                        best[0] = q[0], best[1] = q[1], best[2] = q[2];
                }
            if (p == 0) {
                EXPECT_GT(best[0], best[1] * 4.0f + 1e-4f) << "particle 99 is red " << when;
            } else {
                EXPECT_GT(best[1], best[0] * 4.0f + 1e-4f) << "particle 100 is green " << when;
            }
        }
    };
    drawAndCheck("after construction");
    // The colours are baked once from the textures; the shader reload bakes them again (here
    // over a buffer wiped to black), so an edited bake shows without a restart.
    std::vector<F32> black((size_t)scene->particleCount * 4, 0.0f);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scene->particleAlbedoBuffer);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)(black.size() * sizeof(F32)), black.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    CommonControls controls;
    scene->onAction(ActionCode_ReloadShaders, *window, controls);
    drawAndCheck("after a shader reload");
}

TEST_F(WaterScene, ActionTable)
{
    makeScene();
    CommonControls controls;
    std::vector<std::vector<Vec3f>> start = scene->ribbonPaths;

    // "Add p" on path 2 appends the camera position there only.
    camera.m_position = Vec3f(1, 2, 3);
    scene->pathIndex = 2;
    scene->onAction(ActionCode_AddPathPoint, *window, controls);
    ASSERT_EQ(scene->ribbonPaths[2].size(), start[2].size() + 1);
    EXPECT_EQ(scene->ribbonPaths[2].back(), Vec3f(1, 2, 3));
    EXPECT_EQ(scene->ribbonPaths[1], start[1]);

    // "Pop p" takes a path down to four points and no further.
    scene->pathIndex = 0;
    scene->onAction(ActionCode_PopPathPoint, *window, controls);
    EXPECT_EQ(scene->ribbonPaths[0].size(), 4u);
    scene->onAction(ActionCode_PopPathPoint, *window, controls);
    EXPECT_EQ(scene->ribbonPaths[0].size(), 4u) << "refused below four points";

    // A pick on the last point of path 2 is dropped when that point is popped.
    scene->pathIndex = 2;
    scene->pickedPath = 2;
    scene->pickedPoint = (S32)scene->ribbonPaths[2].size() - 1;
    scene->onAction(ActionCode_PopPathPoint, *window, controls);
    EXPECT_EQ(scene->pickedPath, -1);
    EXPECT_EQ(scene->pickedPoint, -1);
    // A stale pick is not written through by the live edit either.
    scene->pickedPath = 3;
    scene->pickedPoint = 99;
    scene->debugCurves = true;
    scene->knobs[5] = Vec4f(10, 0, 0, 0);
    scene->drawRibbonPaths(gl);
    EXPECT_EQ(scene->ribbonPaths[3], start[3]);
    EXPECT_EQ(scene->pickedPoint, -1);
    scene->debugCurves = false;

    // "Debug p": on re-samples every curve with 80 steps per segment, off leaves them.
    scene->onAction(ActionCode_DebugPaths, *window, controls);
    EXPECT_TRUE(scene->debugCurves);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(scene->ribbonCurves[i].size(), (scene->ribbonPaths[i].size() - 1) * 81) << i;
    scene->ribbonPaths[1].push_back(Vec3f(0.0f));
    scene->onAction(ActionCode_DebugPaths, *window, controls);
    EXPECT_FALSE(scene->debugCurves);
    EXPECT_EQ(scene->ribbonCurves[1].size(), (start[1].size() - 1) * 81) << "no re-sampling when turned off";

    // "Save p" writes the four paths as edited above as the tunnel's first four camera paths, says
    // where each went, and the tunnel's reading of them gives the edited points back.
    testing::internal::CaptureStdout();
    scene->onAction(ActionCode_SavePaths, *window, controls);
    std::string said = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < 4; ++i) {
        const std::string path = "assets/particle_city/cam_path_water_" + std::to_string(i + 1) + ".txt";
        EXPECT_NE(said.find("Saved " + std::to_string(scene->ribbonPaths[i].size()) + " points to \"" + path + "\""),
                  std::string::npos) << said;
        std::ifstream f(path, std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        EXPECT_EQ(cameraPathProblem(text.str()), nullptr) << path;
        std::vector<Vec3f> back;
        scene->readPointFile(path, back);
        ASSERT_EQ(back.size(), scene->ribbonPaths[i].size()) << path;
        for (size_t j = 0; j < back.size(); ++j)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back[j][c], scene->ribbonPaths[i][j][c], 1e-5f * std::fabs(scene->ribbonPaths[i][j][c]) + 1e-6f)
                    << path << " point " << j;
    }

    // Picking through the window's current size: the camera looks straight at a control
    // point, which sits at the middle of the window whatever its size now is.
    window->setSize(Vec2i(200, 100));
    camera.m_position = scene->ribbonPaths[0][2] - Vec3f(0, 0, 1500);
    camera.m_forward = Vec3f(0, 0, 1);
    camera.m_up = Vec3f(0, 1, 0);
    scene->knobs[5] = Vec4f(0.0f);
    scene->pickRibbonPoint(Vec2i(100, 50), window->getSize());
    EXPECT_EQ(scene->pickedPath, 0) << "the nearest of four points in line";
    EXPECT_EQ(scene->pickedPoint, 2);
    EXPECT_EQ(scene->pickedBase, scene->ribbonPaths[0][2]);
    // A far corner misses and leaves nothing picked, knob 6 cleared.
    scene->knobs[5] = Vec4f(5, 0, 0, 0);
    scene->pickRibbonPoint(Vec2i(0, 0), window->getSize());
    EXPECT_EQ(scene->pickedPath, -1);
    EXPECT_EQ(scene->knobs[5], Vec4f(0.0f));
    EXPECT_EQ(scene->ribbonPaths[0][2], scene->pickedBase + Vec3f(5, 0, 0)) << "the offset was committed";

    // Controls: rebuilding leaves exactly one set.
    int before = controls.getNumControls();
    scene->updateControls(*window, controls);
    int once = controls.getNumControls();
    scene->updateControls(*window, controls);
    EXPECT_EQ(controls.getNumControls(), once);
    EXPECT_EQ(once - before, 4 + 2 + 4);
    scene->removeControls(*window, controls);
    EXPECT_EQ(controls.getNumControls(), before);
}

TEST_F(WaterScene, MissingOrShortDataStopsWithTheFileName)
{
    struct Case {
        const char* file;
        const char* text;   // null: remove the file
    };
    const Case cases[] = {
        {"assets/star_curve.txt", nullptr},
        {"assets/ribbon_path_3.txt", "3\n0 0 0\n1 1 1\n2 2 2\n"},
        {"assets/cam_path_water_2.txt", "2\n0 0 0\n1 1 1\n"},
        {"assets/AVMT300/AVMT300sub.obj", nullptr},
        {"assets/Submarine/red.png", nullptr},
        {"assets/bokeh.png", "not a png"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                // The message goes to standard output; the death test reads standard error.
                dup2(2, 1);
                if (c.text)
                    writeText(c.file, c.text);
                else
                    unlink(c.file);
                makeScene();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), std::string(c.file).substr(std::string(c.file).rfind('/') + 1))
            << c.file;
    }
}
