// The knob pages of the nine unsequenced classes in one table: for every knob the four
// sliders edit that knob alone within its range, the buttons write their codes, a rebuild
// does not double the page and removal empties the panel; the compute bloom's Knob9 page
// is its four integer parameters and the ray-march scene adds its volume sliders.
#include "scenes_unsequenced/BloomFilter.hpp"
#include "scenes_unsequenced/BrightPassFilter.hpp"
#include "scenes_unsequenced/ForwardShadingScene.hpp"
#include "scenes_unsequenced/HeightMapScene.hpp"
#include "scenes_unsequenced/NBodyTest.hpp"
#include "scenes_unsequenced/ParticleModelNBodyScene.hpp"
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "scenes_unsequenced/RayMarchScene.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

// The limits a slider clamps to: values past hi or below lo are stored as hi or lo.
struct Range { F32 lo, hi; };

// One class under test: how to build it, where its ten knobs live, the limits of each knob, and
// which button labels write which action codes.
struct KnobCase {
    const char* what;
    std::function<Scene*(GLContext*)> make;
    std::function<Vec4f*(Scene*)> knobs;
    // ranges[k] belongs to the page labelled Knob k+1.
    Range ranges[10];
    std::vector<std::pair<const char*, S32>> buttons;
    // The panel cannot take a separator back (it is bound to nothing), so a page that
    // starts with one leaves one more in the panel's list at every rebuild; it draws one.
    int separators = 0;
};

const Vec2i Size(32, 18);

// One entry per class; the labels "March " and "Triangulate " keep their trailing space because
// buttons are pressed by exact label.
const KnobCase Cases[] = {
    {"bright pass", [](GLContext* gl) { return (Scene*)new BrightPassFilter(gl, Size); },
     [](Scene* s) { return ((BrightPassFilter*)s)->knobs; },
     {{0, 1}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}},
     {{"Save texture", ActionCode_SaveTexture}}},
    {"compute bloom", [](GLContext* gl) { return (Scene*)new BloomFilter(gl, Size, 0); },
     [](Scene* s) { return ((BloomFilter*)s)->knobs; },
     {{0, 10}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}},
     {{"Save texture", ActionCode_SaveTexture}}},
    {"procedural texture",
     [](GLContext* gl) { return (Scene*)new ProceduralTextureScene("shaders/raymarch/proc_hull_plates.glsl", gl, Size, 0); },
     [](Scene* s) { return ((ProceduralTextureScene*)s)->knobs; },
     {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
     {{"Save texture", ActionCode_SaveTexture}}},
    {"ray march", [](GLContext* gl) { return (Scene*)new RayMarchScene("shaders/raymarch/sdf_reliquary.glsl", gl); },
     [](Scene* s) { return ((RayMarchScene*)s)->knobs; },
     {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
     {{"March ", ActionCode_MarchVolume}}, 1},
    {"forward shading", [](GLContext* gl) { return (Scene*)new ForwardShadingScene("forward_shading", gl, 32, 18); },
     [](Scene* s) { return ((ForwardShadingScene*)s)->knobs; },
     {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
     {}},
    {"height map",
     [](GLContext* gl) {
         return (Scene*)new HeightMapScene("shaders/raymarch/sdf_terrain.glsl", "assets/heightmap/terrain.png", gl);
     },
     [](Scene* s) { return ((HeightMapScene*)s)->knobs; },
     {{0, 100}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
     {{"Triangulate ", ActionCode_Triangulate}}, 1},
    {"N-body test", [](GLContext* gl) { return (Scene*)new NBodyTest(gl, 32, 18); },
     [](Scene* s) { return ((NBodyTest*)s)->knobs; },
     {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
     {}},
    {"particle model N-body",
     [](GLContext* gl) { return (Scene*)new ParticleModelNBodyScene("assets/lantern/lantern.obj", gl); },
     [](Scene* s) { return ((ParticleModelNBodyScene*)s)->knobs; },
     {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {-50, 50}, {0, 10}, {0, 1}, {0, 1}},
     {}},
};

TEST(UnsequencedKnobPages, EveryClassEditsTheSelectedKnobWithinItsRanges)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    for (const KnobCase& c : Cases) {
        SCOPED_TRACE(c.what);
        // A fresh panel lets the control counts start from zero for every class.
        CommonControls panel(0);   // a fresh panel for each class
        std::unique_ptr<Scene> scene(c.make(owner.gl));
        Vec4f* knobs = c.knobs(scene.get());
        // Only the compute bloom swaps its ninth page for integer sliders.
        const bool intPage = std::string(c.what) == "compute bloom";
        int pageSize = -1, rebuilds = 0;
        for (S32 k = 0; k < 10; ++k) {
            // The global selects which knob's page is built; activate and updateControls together
            // count as two builds.
            g_selectedKnob = k;
            scene->activate(*owner.window, panel);
            scene->updateControls(*owner.window, panel);   // rebuilt, not doubled
            rebuilds += 2;
            // The page size comes from the first check and includes the one separator the panel
            // still draws.
            if (pageSize < 0)
                pageSize = panel.getNumControls() - c.separators;
            // Every build but the latest leaves one stale separator: for the ray march at k = 3, 8
            // builds give the page plus 7.
            EXPECT_EQ(panel.getNumControls(), pageSize + c.separators * (rebuilds - 1)) << "knob " << k + 1;
            EXPECT_EQ(panel.getNumShownControls(), pageSize) << "the panel draws one separator, knob " << k + 1;
            // The next knob's x must have no slider; at k = 9 this checks knob 1.
            EXPECT_FALSE(panel.setSliderValue(&knobs[(k + 1) % 10].x, 0.5f)) << "only the selected knob";
            // On the bloom's ninth page no float slider exists; its four integer sliders clamp to
            // {10, 120, 10, 10} above and to 0 below, and the float checks are skipped.
            if (intPage && k == 8) {
                BloomFilter* b = (BloomFilter*)scene.get();
                EXPECT_FALSE(panel.setSliderValue(&knobs[8].x, 0.5f));
                const S32 max[4] = {10, 120, 10, 10};
                const char* const labels[4] = {"Knob9.x = %d", "Knob9.y = %d", "Knob9.z = %d", "Knob9.w = %d"};
                for (int i = 0; i < 4; ++i) {
                    char want[32];
                    std::snprintf(want, sizeof(want), labels[i], (int)b->intKnob[i]);
                    EXPECT_EQ(panel.getSliderLabel(&b->intKnob[i]).str(), want);
                    EXPECT_TRUE(panel.setSliderValue(&b->intKnob[i], 1000));
                    EXPECT_EQ(b->intKnob[i], max[i]);
                    EXPECT_TRUE(panel.setSliderValue(&b->intKnob[i], -5));
                    EXPECT_EQ(b->intKnob[i], 0);
                }
                continue;
            }
            for (int comp = 0; comp < 4; ++comp) {
                char want[32];
                // %f prints six decimals, so a zero y on knob 3 reads "Knob3.y = 0.000000".
                std::snprintf(want, sizeof(want), "Knob%d.%c = %f", k + 1, "xyzw"[comp], (double)knobs[k][comp]);
                EXPECT_EQ(panel.getSliderLabel(&knobs[k][comp]).str(), want);
                // ±1e6 lies far outside every range, so each slider must land exactly on its ends;
                // ASSERT stops the class at the first missing slider.
                ASSERT_TRUE(panel.setSliderValue(&knobs[k][comp], 1e6f)) << "knob " << k + 1;
                EXPECT_EQ(knobs[k][comp], c.ranges[k].hi) << "knob " << k + 1 << "." << comp;
                ASSERT_TRUE(panel.setSliderValue(&knobs[k][comp], -1e6f));
                EXPECT_EQ(knobs[k][comp], c.ranges[k].lo) << "knob " << k + 1 << "." << comp;
            }
        }
        for (const auto& b : c.buttons) {
            // Reset so that a press has to write its own code for the check to pass.
            g_sceneAction = 0;
            EXPECT_TRUE(panel.pressButton(b.first)) << b.first;
            EXPECT_EQ(g_sceneAction, b.second);
        }
        scene->removeControls(*owner.window, panel);
        // After 10 knobs, 20 builds leave 20 separators for a page that starts with one; nothing
        // is shown.
        EXPECT_EQ(panel.getNumControls(), c.separators * rebuilds);
        EXPECT_EQ(panel.getNumShownControls(), 0);
        // The owner's target is bound again before the next class is built.
        owner.bindTarget();
    }
}

TEST(UnsequencedKnobPages, TheBloomStartsWithItsIntegerParametersAndTheRayMarchAddsItsVolume)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    BloomFilter bloom(owner.gl, Size, 0);
    // The integer parameters start at 3, 3, 0, 0.
    EXPECT_EQ(bloom.intKnob[0], 3);
    EXPECT_EQ(bloom.intKnob[1], 3);
    EXPECT_EQ(bloom.intKnob[2], 0);
    EXPECT_EQ(bloom.intKnob[3], 0);

    RayMarchScene scene("shaders/raymarch/sdf_reliquary.glsl", owner.gl);
    g_selectedKnob = 0;
    scene.updateControls(*owner.window, owner.controls);
    int without = owner.controls.getNumControls();
    // The volume sliders do not exist until the button turns them on.
    EXPECT_FALSE(owner.controls.setSliderValue(&scene.cubeLength, 0.5f));
    // Cleared so the press can be seen to mark the UI for a rebuild.
    g_uiDirty = false;
    EXPECT_TRUE(owner.controls.pressButton("Show volume sliders"));
    EXPECT_TRUE(scene.showVolumeSliders);
    EXPECT_TRUE(g_uiDirty);
    scene.updateControls(*owner.window, owner.controls);
    EXPECT_EQ(owner.controls.getNumControls(), without + 1 + 7);   // a separator more, and the seven
    // The volume sliders clamp as well: 900 becomes 500, 3 becomes 1 and -99 becomes -30.
    EXPECT_TRUE(owner.controls.setSliderValue(&scene.volumeSize.y, 900));
    EXPECT_EQ(scene.volumeSize.y, 500);
    EXPECT_TRUE(owner.controls.setSliderValue(&scene.cubeLength, 3.0f));
    EXPECT_EQ(scene.cubeLength, 1.0f);
    EXPECT_TRUE(owner.controls.setSliderValue(&scene.volumeStart.z, -99.0f));
    EXPECT_EQ(scene.volumeStart.z, -30.0f);
    scene.removeControls(*owner.window, owner.controls);
    // Each of the two updateControls calls left its separator behind.
    EXPECT_EQ(owner.controls.getNumControls(), 2);   // the two separators
}

} // namespace
