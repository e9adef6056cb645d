#pragma once
// The application object: builds the window, the development controls, the frame pipeline,
// the music, the track device and the scenes, then runs every frame from window events.
#include "app/WarmUp.hpp"
#include "platform/Bass.hpp"
#include "platform/CameraControls.hpp"
#include "platform/CommonControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Scene.hpp"
#include <string>
#include <vector>

namespace FW {

class RenderTarget;
class ToneMapper;
class MultiLevelBloom;
struct SyncDevice;

// One entry of the scene tab bar.
struct SceneTab {
    Scene* scene;
    std::string name;
};

// The five scenes in the order scene_index plays them.
enum SequenceSlot {
    Sequence_Logo = 0,
    Sequence_Tess,
    Sequence_Space,
    Sequence_Tunnel,
    Sequence_Final,
    Sequence_Count,
};

// What one frame does with the track value scene_index.
struct SceneChoice {
    Scene* scene;   // the scene to render (may be null when that scene was never built)
    bool exit;      // the timeline has passed its end: the process stops with code 0
};

// not (s >= 1) (NaN and negatives included) plays the first scene, s < 2 the second, up to
// s < 5 the fifth; exactly 5 keeps the current scene (a tab pick stays on screen); above 5 ends.
SceneChoice chooseScene(F32 s, Scene* current, Scene* const sequence[Sequence_Count]);

// The hit test of the tab bar for a left-button release at pos in a client area of size:
// the tab index, or -1 when the release selects no tab (above the bar, outside the client
// area, right of the last whole tab, or no tabs at all).
S32 sceneTabAt(const Vec2i& pos, const Vec2i& size, S32 numTabs);

class App : public Window::Listener, public CommonControls::StateObject {
public:
    App();
    ~App() override;

    bool handleEvent(const Window::Event& ev) override;
    void readState(StateDump& d) override;
    void writeState(StateDump& d) const override;

    void render(GLContext* gl);
    void drawSceneTabs(GLContext* gl);
    void createScenes();
    // Draws the frame at every warm row (sceneWarmRows), clipped to a pixel, before the music
    // starts (WarmUp.cpp).
    void warmScenes(GLContext* gl);
    // Draws the next scene's warm rows again in the last seconds before the cut to it.
    void prewarmNextScene(GLContext* gl, F64 row);
    // Draws warm rows [first, end) clipped to a pixel; the camera is put back, the scissor
    // box left as a fresh context has it.
    void drawWarmRows(GLContext* gl, size_t first, size_t end);
    void initMusic();
    void initSync();

    // The sequence as scene_index indexes it.
    void getSequence(Scene* out[Sequence_Count]) const;

    // Test seam, never set by the program: when set, createScenes calls it in place of
    // building the real scenes (it fills the scene pointers and the tab list itself).
    static void (*s_installTestScenes)(App& app);
    // Test seam, never set by the program: above 0, every frame takes this many seconds
    // as its frame time in place of the wall clock's, so a frame drawn with the music
    // position pinned comes out the same on a fast or a slow machine.
    static F32 s_testFrameSeconds;

    // Set up first of all, before the window: creating the window loads the GL driver, a
    // good part of start-up, while the workers can already decode the files.
    struct EarlyLoading {
        EarlyLoading();
    } earlyLoading;
    Window window;
    CommonControls controls;
    CameraControls camera;
    S32 actionCode;                 // the application's buttons write their code here
    S32 knobRadio;                  // "Knob1" .. "Knob10": 0 to 9
    S32 appliedKnob;                // the radio value last copied into g_selectedKnob
    RenderTarget* sharedTarget;     // every sequenced scene draws into it
    ToneMapper* toneMapper;
    bool showSceneTabs;
    bool panelWasShown = false;   // the panel showed at the previous event
    Scene* currentScene;
    std::vector<SceneTab> sceneTabs;
    F32 expValue;                   // slider target; nothing reads it
    HSTREAM music;
    SyncDevice* syncDevice;
    // Held as the interface: only createScenes needs the concrete classes, and it keeps them
    // in locals to hand the shared resources from one scene to the next.
    Scene* logoScene;               // FW::ParticleLogoSDF
    Scene* tessScene;               // FW::TessellationTestScene
    Scene* spaceScene;              // FW::SpaceScene
    Scene* tunnelScene;             // FW::TunnelScene
    Scene* finalScene;              // FW::FinalScene
    std::vector<WarmRow> warmRows;  // what warmScenes drew, in play order
    size_t prewarmNext = 0;         // the first of them still ahead of the play
    F64 prewarmRow = 0.0;           // the row the play was at when last looked at
    MultiLevelBloom* bloom;
    GLuint bloomTexture;
    GLuint sceneColorTexture;
    F32 lumValue;                   // slider targets; nothing reads them
    F32 offValue;
    F32 threValue;
};

// The program's hook, called once by the entry point before the message loop.
void init();

// Prints "Press any key to continue . . . ", waits for one key on the console.
void waitKey();

} // namespace FW
