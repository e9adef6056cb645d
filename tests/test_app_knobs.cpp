// Action codes, button titles, the knob range tables and the shared knob page.
#include "platform/CommonControls.hpp"
#include "runtime/Scene.hpp"
#include <cstdio>
#include <gtest/gtest.h>

using namespace FW;

namespace {

TEST(AppKnobs, ActionCodesAndTitles)
{
    // Each row pairs an action code with the exact title expected from actionTitle, trailing
    // spaces included; the bare numbers 1, 4, 16 and 19 and -1 have no named code and must give an
    // empty title, as must ActionCode_PickPoint.
    struct Row { S32 code; const char* title; };
    const Row rows[] = {
        {ActionCode_None, ""},
        {ActionCode_MarchVolume, "March "},
        {ActionCode_ReloadShaders, "Reload shaders (ENTER)"},
        {ActionCode_SaveTexture, "Save texture"},
        {ActionCode_Triangulate, "Triangulate "},
        {ActionCode_AddCamPoint, "Add cam point (SPACE)"},
        {ActionCode_FollowPath, "Follow path"},
        {ActionCode_RemoveCamPoint, "Rem cam point (Del)"},
        {ActionCode_SaveCamPoints, "Save cam points"},
        {ActionCode_RenderPath, "Render path"},
        {ActionCode_AddPathPoint, "Add p"},
        {ActionCode_PopPathPoint, "Pop p"},
        {ActionCode_DebugPaths, "Debug p"},
        {ActionCode_SavePaths, "Save p"},
        {ActionCode_PickPoint, ""},
        {ActionCode_RestartAnimation, "Restart animation"},
        {1, ""}, {4, ""}, {16, ""}, {19, ""}, {-1, ""},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(actionTitle(r.code), r.title) << "code " << r.code;
    // Pins every named code to its number, so the unnamed codes checked above are exactly the gaps
    // 1, 4 and 16 and the value 19 just past ActionCode_RestartAnimation.
    const S32 values[] = {ActionCode_None, ActionCode_MarchVolume, ActionCode_ReloadShaders, ActionCode_SaveTexture,
                          ActionCode_Triangulate, ActionCode_AddCamPoint, ActionCode_FollowPath,
                          ActionCode_RemoveCamPoint, ActionCode_SaveCamPoints, ActionCode_RenderPath,
                          ActionCode_AddPathPoint, ActionCode_PopPathPoint, ActionCode_DebugPaths,
                          ActionCode_SavePaths, ActionCode_PickPoint, ActionCode_RestartAnimation};
    const S32 expected[] = {0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(values[i], expected[i]);
}

// Each class must have ten knob ranges whose four components all share one lo and one hi; for
// example, TessellationTestScene knob 8 runs from 0 to 0.2 in x, y, z and w alike.
TEST(AppKnobs, RangeTablesOfEveryClass)
{
    struct R { F32 lo, hi; };
    struct Table { KnobClass cls; R rows[10]; };
    // Written out again, knob by knob, so that a slip in either copy shows.
    const Table tables[] = {
        {KnobClass_ParticleLogoSDF, {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_TessellationTestScene,
         {{-8000, 8000}, {0, 5}, {-1, 1}, {-20, 20}, {0, 10}, {-8500, 8500}, {0, 10}, {0, 0.2f}, {0, 1}, {0, 1}}},
        {KnobClass_SpaceScene, {{-20, 20}, {-20, 20}, {-1, 1}, {0, 1}, {-10, 10}, {-1200, 1200}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_FinalScene, {{0, 1}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_ToneMapper, {{0, 1}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}}},
        {KnobClass_BrightPassFilter, {{0, 1}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}}},
        {KnobClass_BloomFilter, {{0, 10}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}}},
        {KnobClass_ForwardShadingScene, {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_HeightMapScene, {{0, 100}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_NBodyTest, {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_ParticleModelNBodyScene,
         {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {-50, 50}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_ProceduralTextureScene, {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
        {KnobClass_RayMarchScene, {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}}},
    };
    // Having one row per class means a class added before KnobClass_Count without a row here fails
    // the test.
    ASSERT_EQ(sizeof(tables) / sizeof(tables[0]), (size_t)KnobClass_Count);
    for (const Table& t : tables) {
        const KnobRange* got = knobRanges(t.cls);
        ASSERT_NE(got, nullptr);
        // A second call must return the same pointer, not a freshly built table.
        EXPECT_EQ(knobRanges(t.cls), got) << "the table is built once and kept";
        for (int k = 0; k < 10; ++k)
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(got[k].min[c], t.rows[k].lo) << "class " << t.cls << " knob " << k + 1 << " comp " << c;
                EXPECT_EQ(got[k].max[c], t.rows[k].hi) << "class " << t.cls << " knob " << k + 1 << " comp " << c;
            }
    }
    // KnobClass_Count is one past the last class, so it has no table.
    EXPECT_EQ(knobRanges(KnobClass_Count), nullptr);
}

TEST(AppKnobs, KnobPageEditsTheSelectedKnobAndNeverDuplicates)
{
    CommonControls controls;
    Vec4f knobs[10];
    const KnobRange* ranges = knobRanges(KnobClass_TessellationTestScene);
    // The count is taken before any knob slider is added, because CommonControls may begin with
    // controls of its own.
    int empty = controls.getNumControls();
    for (S32 k : {0, 2, 7, 9}) {
        g_selectedKnob = k;
        // Passing true clears the previous knob's sliders and any scene-action buttons first;
        // without this each pass would add four more and the count check below would fail from the
        // second knob on.
        removeKnobControls(controls, knobs, true);
        addKnobSliders(controls, knobs, ranges);
        EXPECT_EQ(controls.getNumControls(), empty + 4) << "knob " << k + 1;
        for (int c = 0; c < 4; ++c) {
            // Only the selected knob's four components have sliders.
            EXPECT_TRUE(controls.setSliderValue(&knobs[k][c], ranges[k].max[c])) << "knob " << k + 1;
            EXPECT_EQ(knobs[k][c], ranges[k].max[c]);
            // The neighbouring knob wraps, so for knob index 9 the unbound one is knob index 0.
            EXPECT_FALSE(controls.setSliderValue(&knobs[(k + 1) % 10][c], 0.1f));
        }
    }
    // Passing false still removes the knob sliders, and since no action buttons were added the
    // count returns to the start.
    removeKnobControls(controls, knobs, false);
    EXPECT_EQ(controls.getNumControls(), empty);
}

TEST(AppKnobs, TheFourSlidersAreLabelledWithTheKnobsNumberFromOneAndTheirComponent)
{
    CommonControls controls;
    Vec4f knobs[10];
    for (S32 k = 0; k < 10; ++k)
        knobs[k] = Vec4f(0.25f * (F32)k, -0.5f, 0.125f, 1.0f);
    const KnobRange* ranges = knobRanges(KnobClass_TessellationTestScene);
    const char* const components[4] = {"x", "y", "z", "w"};
    for (S32 k = 0; k < 10; ++k) {
        g_selectedKnob = k;
        removeKnobControls(controls, knobs, true);
        addKnobSliders(controls, knobs, ranges);
        for (int c = 0; c < 4; ++c) {
            char want[64];
            // The label puts the knob number from one before the component and prints the value
            // with %f; knob index 2, x gives "Knob3.x = 0.500000".
            std::snprintf(want, sizeof(want), "Knob%d.%s = %f", k + 1, components[c], (double)knobs[k][c]);
            EXPECT_EQ(controls.getSliderLabel(&knobs[k][c]).str(), want) << "knob index " << k;
        }
        // An address with no slider yields an empty label.
        EXPECT_EQ(controls.getSliderLabel(&knobs[(k + 1) % 10].x).str(), "") << "only the selected knob";
    }
    // Out of range, the page shows the nearest knob with its own number.
    g_selectedKnob = 12;
    removeKnobControls(controls, knobs, true);
    addKnobSliders(controls, knobs, ranges);
    // 12 falls back to index 9, labelled Knob10, and its w of 1.0 prints as 1.000000.
    EXPECT_EQ(controls.getSliderLabel(&knobs[9].w).str(), "Knob10.w = 1.000000");
    // g_selectedKnob is a global, so it is set back for the tests that follow.
    g_selectedKnob = 0;
}

TEST(AppKnobs, RemovingTheSceneActionRemovesEveryButtonOnIt)
{
    CommonControls controls;
    Vec4f knobs[10];
    int empty = controls.getNumControls();
    // Both toggles are bound to g_sceneAction and store their own code in it when pressed.
    controls.addToggle(&g_sceneAction, ActionCode_SavePaths, "", actionTitle(ActionCode_SavePaths), true);
    controls.addToggle(&g_sceneAction, ActionCode_DebugPaths, "", actionTitle(ActionCode_DebugPaths), true);
    // With false the scene-action buttons stay, so only the two added here remain beyond the
    // start.
    removeKnobControls(controls, knobs, false);
    EXPECT_EQ(controls.getNumControls(), empty + 2);
    // Pressing by title works through the title from actionTitle, so "Save p" sets g_sceneAction
    // to 15.
    EXPECT_TRUE(controls.pressButton("Save p"));
    EXPECT_EQ(g_sceneAction, ActionCode_SavePaths);
    // The global is cleared so later tests do not see a pending action.
    g_sceneAction = 0;
    removeKnobControls(controls, knobs, true);
    EXPECT_EQ(controls.getNumControls(), empty);
    // Once true has removed the buttons, no control carries that title and the press reports
    // failure.
    EXPECT_FALSE(controls.pressButton("Save p"));
}

} // namespace
