#pragma once
// The interface every scene and full-screen filter implements, the action codes the
// panel's buttons carry, and the knob page that edits a class's ten tuning vectors.
#include "platform/CameraControls.hpp"
#include "platform/CommonControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"

namespace FW {

class Scene {
public:
    virtual void render(Window& window, CameraControls& camera) = 0;
    virtual void onAction(const S32& code, Window& window, CommonControls& controls) = 0;
    virtual void activate(Window& window, CommonControls& controls) = 0;
    virtual void updateControls(Window& window, CommonControls& controls) = 0;
    virtual void removeControls(Window& window, CommonControls& controls) = 0;
    virtual ~Scene() {}
};

enum ActionCode : S32 {
    ActionCode_None = 0,
    ActionCode_MarchVolume = 2,
    ActionCode_ReloadShaders = 3,
    ActionCode_SaveTexture = 5,
    ActionCode_Triangulate = 6,
    ActionCode_AddCamPoint = 7,
    ActionCode_FollowPath = 8,
    ActionCode_RemoveCamPoint = 9,
    ActionCode_SaveCamPoints = 10,
    ActionCode_RenderPath = 11,
    ActionCode_AddPathPoint = 12,
    ActionCode_PopPathPoint = 13,
    ActionCode_DebugPaths = 14,
    ActionCode_SavePaths = 15,
    ActionCode_PickPoint = 17,
    ActionCode_RestartAnimation = 18,
};

// Button titles exactly as the panel shows them.
const char* actionTitle(S32 code);   // "" for codes without a button

struct KnobRange {
    Vec4f min;
    Vec4f max;
};

// Ten knob ranges per class; each row's four components share one min and one max.
enum KnobClass {
    KnobClass_ParticleLogoSDF,
    KnobClass_TessellationTestScene,   // also used by the tunnel scene
    KnobClass_SpaceScene,
    KnobClass_FinalScene,
    KnobClass_ToneMapper,
    KnobClass_BrightPassFilter,
    KnobClass_BloomFilter,
    KnobClass_ForwardShadingScene,
    KnobClass_HeightMapScene,
    KnobClass_NBodyTest,
    KnobClass_ParticleModelNBodyScene,
    KnobClass_ProceduralTextureScene,
    KnobClass_RayMarchScene,
    KnobClass_Count,
};
const KnobRange* knobRanges(KnobClass cls);   // ten rows, built once, kept for the process

// The knob page: four sliders "Knob%u.x = %%f" ... on knobs[g_selectedKnob] in one stack.
void addKnobSliders(CommonControls& controls, Vec4f* knobs, const KnobRange* ranges);
// Removes the 40 knob components' controls, and g_sceneAction's when asked.
void removeKnobControls(CommonControls& controls, Vec4f* knobs, bool alsoSceneAction);
// Uploads knobs[first-1 .. last-1] as "knob<first>" .. "knob<last>" to the current program
// (sendUniform4f; a missing uniform is skipped).
void uploadKnobs(const GLContext::Program* program, const Vec4f* knobs, int first = 1, int last = 10);

extern S32 g_selectedKnob;     // 0 to 9
extern S32 g_sceneAction;      // pending code of the scenes' buttons
extern bool g_uiDirty;         // the current scene must rebuild its controls

} // namespace FW
