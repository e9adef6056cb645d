/*
 * Defines the panel's shared state and the frame globals, the button titles, and the knob page. A
 * static table gives each knob class ten {min, max} rows, and knobRanges widens them once into
 * four-component ranges. addKnobSliders shows the selected knob's four sliders against those
 * ranges, removeKnobControls takes the page down again, and uploadKnobs sends the knob vectors to
 * a shader program. Knob indices run 0 to 9 in the arrays and 1 to 10 in labels and uniform names.
 */
#include "runtime/Scene.hpp"
#include "runtime/Globals.hpp"
#include "runtime/Uniforms.hpp"

namespace FW {

// The shared panel state declared in Scene.hpp starts at zero, so the first knob is selected, no
// action is pending and nothing needs rebuilding.
S32 g_selectedKnob = 0;
S32 g_sceneAction = 0;
bool g_uiDirty = false;

// The frame values declared in Globals.hpp hold zero or nullptr until the application sets them.
F32 g_frameTime = 0.0f;
F32 g_aspectRatio = 0.0f;
Timer g_timer;
TexturePool* g_texturePool = nullptr;
bool g_warmingUp = false;

// Codes missing from the switch fall to the default and get an empty title, ActionCode_None and
// ActionCode_PickPoint among them.
const char* actionTitle(S32 code)
{
    switch (code) {
    case ActionCode_MarchVolume: return "March ";
    case ActionCode_ReloadShaders: return "Reload shaders (ENTER)";
    case ActionCode_SaveTexture: return "Save texture";
    case ActionCode_Triangulate: return "Triangulate ";
    case ActionCode_AddCamPoint: return "Add cam point (SPACE)";
    case ActionCode_FollowPath: return "Follow path";
    case ActionCode_RemoveCamPoint: return "Rem cam point (Del)";
    case ActionCode_SaveCamPoints: return "Save cam points";
    case ActionCode_RenderPath: return "Render path";
    case ActionCode_AddPathPoint: return "Add p";
    case ActionCode_PopPathPoint: return "Pop p";
    case ActionCode_DebugPaths: return "Debug p";
    case ActionCode_SavePaths: return "Save p";
    case ActionCode_RestartAnimation: return "Restart animation";
    default: return "";
    }
}

// One row per knob: {min, max} shared by the four components.
struct RangeRow { F32 lo, hi; };

// Rows are in KnobClass order, one per class; a class with no initializer row here would get
// zero-initialized {0, 0} ranges.
static const RangeRow s_rangeRows[KnobClass_Count][10] = {
    // ParticleLogoSDF
    {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
    // TessellationTestScene
    {{-8000, 8000}, {0, 5}, {-1, 1}, {-20, 20}, {0, 10}, {-8500, 8500}, {0, 10}, {0, 0.2f}, {0, 1}, {0, 1}},
    // SpaceScene
    {{-20, 20}, {-20, 20}, {-1, 1}, {0, 1}, {-10, 10}, {-1200, 1200}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
    // FinalScene
    {{0, 1}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
    // ToneMapper
    {{0, 1}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}},
    // BrightPassFilter
    {{0, 1}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}},
    // BloomFilter
    {{0, 10}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}},
    // ForwardShadingScene
    {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
    // HeightMapScene
    {{0, 100}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
    // NBodyTest
    {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
    // ParticleModelNBodyScene
    {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {-50, 50}, {0, 10}, {0, 1}, {0, 1}},
    // ProceduralTextureScene
    {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
    // RayMarchScene
    {{-40, 40}, {0, 1}, {-1, 1}, {0, 1}, {-10, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 1}, {0, 1}},
};

const KnobRange* knobRanges(KnobClass cls)
{
    static KnobRange s_tables[KnobClass_Count][10];
    static bool s_built[KnobClass_Count] = {};
    // Any class outside 0..KnobClass_Count-1 gives nullptr, so callers pass a valid class before
    // handing the result on as a ranges array.
    if (cls < 0 || cls >= KnobClass_Count)
        return nullptr;
    // Each class's table is built on its first request and kept in static storage, so the returned
    // pointer stays valid for the process. Vec4f(r.lo) puts the row's one bound in all four
    // components: SpaceScene's knob 6, for example, gets min (-1200, -1200, -1200, -1200).
    if (!s_built[cls]) {
        for (int k = 0; k < 10; ++k) {
            const RangeRow& r = s_rangeRows[cls][k];
            s_tables[cls][k] = KnobRange{Vec4f(r.lo), Vec4f(r.hi)};
        }
        s_built[cls] = true;
    }
    return s_tables[cls];
}

void addKnobSliders(CommonControls& controls, Vec4f* knobs, const KnobRange* ranges)
{
    // An out-of-range selection is clamped rather than rejected, so g_selectedKnob = 12 shows knob
    // 10's sliders.
    S32 k = clamp<S32>(g_selectedKnob, 0, 9);
    static const char* const s_formats[4] = {"Knob%u.x = %%f", "Knob%u.y = %%f", "Knob%u.z = %%f", "Knob%u.w = %%f"};
    controls.beginSliderStack();
    for (int c = 0; c < 4; ++c) {
        // This sprintf fills in the 1-based knob number and turns %%f into %f, so k = 2 gives the
        // label "Knob3.x = %f".
        String label = sprintf(s_formats[c], (unsigned)(k + 1));
        controls.addSlider(&knobs[k][c], ranges[k].min[c], ranges[k].max[c], false, "", "", label, 0.25f, nullptr);
    }
    controls.endSliderStack();
}

void removeKnobControls(CommonControls& controls, Vec4f* knobs, bool alsoSceneAction)
{
    // All 40 components are removed, not only the selected knob's four, so the page comes down
    // whichever knob was shown when it was built.
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 4; ++c)
            controls.removeControl(&knobs[k][c]);
    if (alsoSceneAction)
        controls.removeControl(&g_sceneAction);
}

void uploadKnobs(const GLContext::Program* program, const Vec4f* knobs, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        // Uniform names are 1-based while the array is 0-based: first = 3, last = 4 sends knobs[2]
        // as "knob3" and knobs[3] as "knob4".
        sendUniform4f(program, sprintf("knob%d", n).getPtr(), knobs[n - 1]);
    }
}

} // namespace FW
