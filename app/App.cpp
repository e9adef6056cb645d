#include "app/App.hpp"
#include "platform/File.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/FinalScene.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "scenes/SpaceScene.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelScene.hpp"
#include "toolkit/render/MultiLevelBloom.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/TexturePool.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace FW {

void (*App::s_installTestScenes)(App& app) = nullptr;
F32 App::s_testFrameSeconds = 0.0f;

namespace {

// Every panel feature but F5 repaints: frames already run back to back.
const U32 AppControlFeatures = 0x1FB;
const U32 AppCameraFeatures = 0xFF;

// The tab bar covers the bottom rows of the client area.
const S32 SceneTabBarHeight = 80;

const F32 SceneTabColors[4][3] = {
    {0.952f, 0.968f, 0.149f},
    {0.772f, 0.117f, 0.007f},
    {0.207f, 0.101f, 0.858f},
    {0.101f, 0.858f, 0.352f},
};

const char* const MusicFile = "assets/trance_12.mp3";
const DWORD MusicRate = 44100;
const char* const SyncBasePath = "rocket/sync";
const char* const AppTitle = "Velmora by Quistrel";

// What start-up allocates, measured at two display sizes: about 380 MB of meshes, particles,
// buffers and decoded files, and some 33 full-size RGBA32F targets' worth per pixel.
const size_t StartupHeapFixed = (size_t)384 << 20;
const size_t StartupHeapPerPixel = 540;

} // namespace

SceneChoice chooseScene(F32 s, Scene* current, Scene* const sequence[Sequence_Count])
{
    // Written as "not (s >= 1)" so that NaN, like any value below 1, plays the first scene.
    if (!(s >= 1.0f))
        return {sequence[Sequence_Logo], false};
    if (s < 2.0f)
        return {sequence[Sequence_Tess], false};
    if (s < 3.0f)
        return {sequence[Sequence_Space], false};
    if (s < 4.0f)
        return {sequence[Sequence_Tunnel], false};
    if (s < 5.0f)
        return {sequence[Sequence_Final], false};
    if (s == 5.0f)
        return {current, false};
    return {current, true};
}

S32 sceneTabAt(const Vec2i& pos, const Vec2i& size, S32 numTabs)
{
    // Only releases inside the client area count: with the mouse captured during a drag, a
    // release can report positions above or left of the window.
    if (numTabs <= 0 || pos.x < 0 || pos.y >= size.y || !(pos.y > size.y - SceneTabBarHeight))
        return -1;
    S32 tabWidth = size.x / numTabs;
    if (tabWidth <= 0)
        return -1;
    // The columns right of the last whole tab belong to no tab.
    S32 index = pos.x / tabWidth;
    return index < numTabs ? index : -1;
}

App::EarlyLoading::EarlyLoading()
{
    // Before any worker or GL thread allocates.
    keepFreedMemoryForReuse();
    // Before any thread starts: connecting forks a helper, dearer the more there is to copy.
    Window::initWindowSystem();
    // The music, the tone mapper's images and the scenes' meshes and images decode on
    // worker threads while the window, the programs and the scenes are built; each is
    // taken where it was loaded before, in the order they were asked for.
    prefetchAudioFile(MusicFile, MusicRate);
    ToneMapper::prefetchImages();
    if (!s_installTestScenes) {
        ParticleLogoSDF::prefetchAssets();
        TessellationTestScene::prefetchAssets();
        SpaceScene::prefetchAssets();
        TunnelScene::prefetchAssets();
    }
    // Once the workers are started: making a thread maps its stack, which waits while the
    // heap is being faulted in.
    prefaultHeap(StartupHeapFixed);
}

App::App()
    : earlyLoading(),
      window(),
      controls(AppControlFeatures),
      camera(&controls, AppCameraFeatures),
      actionCode(0),
      knobRadio(0),
      appliedKnob(3),
      sharedTarget(nullptr),
      toneMapper(nullptr),
      showSceneTabs(false),
      currentScene(nullptr),
      sceneTabs(),
      expValue(2.5f),
      music(0),
      syncDevice(nullptr),
      logoScene(nullptr),
      tessScene(nullptr),
      spaceScene(nullptr),
      tunnelScene(nullptr),
      finalScene(nullptr),
      bloom(nullptr),
      bloomTexture(0),
      sceneColorTexture(0),
      lumValue(0.0f),
      offValue(0.0f),
      threValue(0.0f)
{
    // The render targets come on top, sized from the display: the heap grows once more.
    Vec2i display = window.getDisplaySize();
    prefaultHeap(StartupHeapFixed + StartupHeapPerPixel * (size_t)std::max(display.x, 0) * (size_t)std::max(display.y, 0));

    controls.setShowFPS(true);
    controls.addStateObject(this);

    camera.m_keepAligned = true;
    window.addListener(&camera);
    camera.m_speed = 100.0f;

    // The order of the controls is the order the panel shows them in.
    controls.addSeparator();
    controls.addToggle(&actionCode, ActionCode_ReloadShaders, "Enter", actionTitle(ActionCode_ReloadShaders), true);
    controls.addToggle(&actionCode, ActionCode_AddCamPoint, "U+0020", actionTitle(ActionCode_AddCamPoint), true);
    controls.addToggle(&actionCode, ActionCode_RemoveCamPoint, "U+007F", actionTitle(ActionCode_RemoveCamPoint), true);
    controls.addToggle(&actionCode, ActionCode_SaveCamPoints, "", actionTitle(ActionCode_SaveCamPoints), true);
    controls.addToggle(&actionCode, ActionCode_RenderPath, "", actionTitle(ActionCode_RenderPath), true);
    controls.addToggle(&actionCode, ActionCode_FollowPath, "", actionTitle(ActionCode_FollowPath), true);
    controls.addToggle(&actionCode, ActionCode_RestartAnimation, "", actionTitle(ActionCode_RestartAnimation), true);
    controls.addToggle(&showSceneTabs, "U+0051", "Show scene tabs (Q)");
    controls.addSeparator();

    // Digits 1 to 9 pick knobs 1 to 9 and 0 picks knob 10, as on the keyboard's top row.
    for (S32 k = 0; k < 10; ++k) {
        String key = sprintf("U+%04X", (unsigned)('0' + (k + 1) % 10));
        controls.addToggle(&knobRadio, k, key, sprintf("Knob%d", k + 1), false);
    }
    g_selectedKnob = 0;

    controls.beginSliderStack();
    controls.addSlider(&expValue, 0.1f, 16.0f, false, "", "", "Exp = %f", 0.25f);
    controls.endSliderStack();
    controls.beginSliderStack();
    controls.addSlider(&lumValue, 0.0f, 1.0f, false, "", "", "Lum = %f", 0.25f);
    controls.addSlider(&threValue, 0.0f, 1.0f, false, "", "", "thre = %f", 0.25f);
    controls.addSlider(&offValue, 0.0f, 10.0f, false, "", "", "off = %f", 0.25f);
    controls.endSliderStack();

    window.setTitle(AppTitle);
    // ListenerAdded reaches handleEvent here, before any scene exists.
    window.addListener(this);
    window.setSize(Vec2i(1280, 720));
    window.addListener(&controls);
    // Snapshots go beside the screenshots, out of the source tree's way.
    controls.setStateFilePrefix(String(CaptureDirectory) + "/" + AppTitle);
    window.setFullScreen(true);
    controls.setShowControls(false);
    controls.setShowFPS(false);
    window.showCursor(false);

    GLContext* gl = window.getGL();
    camera.m_near = 0.5f;
    camera.m_far = 14950.0f;
    camera.m_fov = 70.0f;

    g_texturePool = new TexturePool;
    // Everything is sized once from the desktop: a later resize is not followed.
    Vec2i size = window.getSize();
    S32 w = size.x;
    S32 h = size.y;
    GLuint depthTexture = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, w, h, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    sceneColorTexture = g_texturePool->acquire({GL_RGBA32F, w, h, GL_RGBA, GL_FLOAT})->glTexture;
    sharedTarget = new RenderTarget(depthTexture);
    sharedTarget->addColorAttachment(0, sceneColorTexture);
    toneMapper = new ToneMapper(gl, size);
    toneMapper->inImage = sceneColorTexture;
    // Half size, rounded down: a 1366 x 768 desktop gives 683 x 384.
    S32 bloomW = (S32)((F64)w * 0.5);
    S32 bloomH = (S32)((F64)h * 0.5);
    bloomTexture = g_texturePool->acquire({GL_RGBA32F, bloomW, bloomH, GL_RGBA, GL_FLOAT})->glTexture;
    bloom = new MultiLevelBloom(gl, bloomTexture, bloomW, bloomH);
    bloom->spread = sceneScale(w);
    toneMapper->bloomImage = bloomTexture;

    initMusic();
    initSync();
    createScenes();

    // Music and frame clock start together, once everything is loaded.
    BASS_Start();
    BASS_ChannelPlay(music, FALSE);
    g_timer.reset();
    g_timer.start();
    g_frameTime = 0.0f;
    g_aspectRatio = (F32)size.y / (F32)size.x;
    camera.m_aspectRatio = g_aspectRatio;
}

App::~App()
{
    delete bloom;
    std::vector<SceneTab>().swap(sceneTabs);
    delete toneMapper;
    delete sharedTarget;
    // camera, controls and window follow as members, in reverse declaration order; the
    // scenes, the track device and the music live on until the process ends. They stay
    // reachable from here, so that a leak check at exit reports only what is really lost.
    // (A list that is never destroyed: static destructors run before the leak check.)
    static std::vector<const void*>* s_untilTheEnd = new std::vector<const void*>;
    for (const void* p : {(const void*)logoScene, (const void*)tessScene, (const void*)spaceScene,
                          (const void*)tunnelScene, (const void*)finalScene, (const void*)syncDevice})
        if (p)
            s_untilTheEnd->push_back(p);
}

void App::createScenes()
{
    GLContext* gl = window.getGL();
    Vec2i size = window.getSize();
    if (s_installTestScenes) {
        s_installTestScenes(*this);
    } else {
        // The tab list holds only the scenes that are built.
        ParticleLogoSDF* logo = new ParticleLogoSDF(gl, 20, sharedTarget, size.x, size.y, &camera);
        logoScene = logo;
        sceneTabs.push_back({logoScene, "Particle logo"});
        TessellationTestScene* tess = new TessellationTestScene(&camera, "tess_test", gl, size.x, size.y, sharedTarget);
        tessScene = tess;
        sceneTabs.push_back({tessScene, "Tess"});
        spaceScene = new SpaceScene(gl, size.x, size.y, sharedTarget, &camera);
        sceneTabs.push_back({spaceScene, "Space"});
        // The tunnel and the final scene draw with the under-water scene's resources, and
        // the final scene with the tunnel's knot tube.
        TunnelScene* tunnel = new TunnelScene(gl, size.x, size.y, sharedTarget, &camera, tess);
        tunnelScene = tunnel;
        sceneTabs.push_back({tunnelScene, "Tunnel"});
        finalScene = new FinalScene(gl, size.x, size.y, sharedTarget, &camera, tunnel, tess, logo);
    }
    // No activate here: the first scene's controls appear at the first knob change or tab click.
    currentScene = logoScene;
    if (!s_installTestScenes)
        warmScenes(gl);
}

void App::initMusic()
{
    if (!BASS_Init(-1, MusicRate, 0, (HWND)window.getHandle(), nullptr))
        exitWithMessage("coult not init bass\n");
    music = BASS_StreamCreateFile(FALSE, MusicFile, 0, 0, 0);
    if (!music)
        exitWithMessage("coult not load mp3\n");
}

void App::initSync()
{
    syncDevice = createSyncDevice(SyncBasePath);
    if (!syncDevice)
        exitWithMessage("out of memory\n");
    registerSyncTracks(syncDevice, music);
}

void App::readState(StateDump& d)
{
    // The camera keeps its own state; the application has nothing to store.
    d.pushOwner("App");
    d.popOwner();
}

void App::writeState(StateDump& d) const
{
    d.pushOwner("App");
    d.popOwner();
}

void App::getSequence(Scene* out[Sequence_Count]) const
{
    out[Sequence_Logo] = logoScene;
    out[Sequence_Tess] = tessScene;
    out[Sequence_Space] = spaceScene;
    out[Sequence_Tunnel] = tunnelScene;
    out[Sequence_Final] = finalScene;
}

bool App::handleEvent(const Window::Event& ev)
{
    if (ev.type == Window::EventType_Close) {
        window.showModalMessage("Exiting...");
        delete this;
        return true;
    }

    if (ev.type == Window::EventType_KeyUp && ev.key == "!MouseLeft" && showSceneTabs) {
        S32 index = sceneTabAt(ev.mousePos, window.getSize(), (S32)sceneTabs.size());
        if (index >= 0) {
            if (currentScene)
                currentScene->removeControls(window, controls);
            currentScene = sceneTabs[index].scene;
            currentScene->activate(window, controls);
        }
    }

    // A scene pointer can be null while a scene slot is unbuilt, so every call checks it.
    S32 sceneCode = g_sceneAction;
    g_sceneAction = 0;
    if (sceneCode != 0 && currentScene)
        currentScene->onAction(sceneCode, window, controls);

    S32 appCode = actionCode;
    actionCode = 0;
    if (appCode != 0) {
        if (currentScene)
            currentScene->onAction(appCode, window, controls);
        if (toneMapper)
            toneMapper->onAction(appCode, window, controls);
    }

    if (ev.type == Window::EventType_KeyUp && ev.key == "!MouseRight" && currentScene) {
        S32 pick = ActionCode_PickPoint;
        currentScene->onAction(pick, window, controls);
    }

    // The panel opening shows the selected knob's page at once, not after the next knob pick.
    bool panelShown = controls.getShowControls();
    if (panelShown && !panelWasShown && currentScene)
        g_uiDirty = true;
    panelWasShown = panelShown;

    if (knobRadio != appliedKnob) {
        g_selectedKnob = knobRadio;
        appliedKnob = knobRadio;
        if (currentScene)
            g_uiDirty = true;
    }
    if (g_uiDirty && currentScene)
        currentScene->updateControls(window, controls);
    g_uiDirty = false;

    window.setVisible(true);
    if (ev.type == Window::EventType_Paint)
        render(window.getGL());
    window.repaint();
    return false;
}

void App::render(GLContext* gl)
{
    prewarmNextScene(gl, musicRow(music));
    static F32 s_previous = g_timer.getElapsed();
    F32 t = g_timer.getElapsed();
    g_frameTime = s_testFrameSeconds > 0.0f ? s_testFrameSeconds : t - s_previous;
    s_previous = t;

    updateSyncTracks(syncDevice, music);

    Scene* sequence[Sequence_Count];
    getSequence(sequence);
    SceneChoice choice = chooseScene(g_track_scene_index, currentScene, sequence);
    if (choice.exit)
        std::exit(0);
    currentScene = choice.scene;

    camera.m_fov = g_track_fov;

    glEnable(GL_DEPTH_TEST);
    glClearColor(0.5f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (currentScene) {
        currentScene->render(window, camera);
        bloom->apply(gl, sceneColorTexture, 4, g_track_bloom_lumi, g_track_bloom_thre, g_track_bloom_offset);
        toneMapper->exposure = g_track_exposure;
        toneMapper->render(window, camera);
    }

    if (showSceneTabs)
        drawSceneTabs(gl);
    GLContext::checkErrors();
}

void App::drawSceneTabs(GLContext* gl)
{
    Vec2i size = window.getSize();
    F32 w = (F32)size.x;
    F32 h = (F32)size.y;
    S32 n = (S32)sceneTabs.size();
    F32 tabWidth = w / (F32)n;

    // Fixed-function quads on top of the frame; the depth test stays off until the next frame.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    glBegin(GL_QUADS);
    F32 top = 1.0f - 2.0f * (h - (F32)SceneTabBarHeight) / h;
    for (S32 i = 0; i < n; ++i) {
        F32 x0 = 2.0f * (F32)i * tabWidth / w - 1.0f;
        F32 x1 = 2.0f * (F32)(i + 1) * tabWidth / w - 1.0f;
        const F32* c = SceneTabColors[i & 3];
        glColor3f(c[0], c[1], c[2]);
        glVertex2f(x0, -1.0f);
        glVertex2f(x1, -1.0f);
        glVertex2f(x1, top);
        glVertex2f(x0, top);
    }
    glEnd();

    for (S32 i = 0; i < n; ++i) {
        Vec4f pos(2.0f * (F32)i * tabWidth / w - 0.9f, top - 0.05f, 0.0f, 1.0f);
        gl->drawLabel(sceneTabs[i].name, pos, Vec2f(0.5f, 0.5f), 0xFFFFFFFFu);
    }
    GLContext::checkErrors();
}

void init()
{
    // The window's listener list is the only route to the application from here on.
    new App;
}

void waitKey()
{
    FW::printf("Press any key to continue . . . ");
    waitForConsoleKey();
    FW::printf("\n\n");
}

} // namespace FW
