// The warm-up: before the music starts, each scene draws its frame once at the rows of
// every set of draws it makes, clipped to one pixel, so that the driver has built the code
// of every draw; and in the last seconds before each cut the next scene draws those rows
// again, since the driver forgets code it has not used for a while.
#include "app/App.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "toolkit/render/MultiLevelBloom.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <algorithm>

namespace FW {

// What decides the draws of a frame at a row: the scene, and the tracks whose value turns a
// pass or a draw on or off, or picks a texture (the space scene meshes while kal_p_step is 0
// and moves its head while it is above; the under-water scene draws the missile below an
// rr_alpha of 1, moves the submarine's points while sub_expl is above 0 and adds its shafts
// while lg_decay is; the ribbon scenes draw their tubes over whole rings from ribbon_start
// to ribbon_end; the tone mapper shows overlay overlay_idx).
U64 frameKeyAtRow(F64 row)
{
    evaluateSyncTracks(row);
    F32 s = g_track_scene_index;
    if (s > 5.0f)
        return FrameKey_End;
    // Exactly 5 keeps whatever plays: nothing new to draw.
    if (s == 5.0f)
        return FrameKey_None;
    U64 slot = !(s >= 1.0f) ? 0 : (U64)truncToInt(s);
    const bool on[] = {
        g_track_kal_p_step == 0.0f, g_track_kal_p_step > 0.0f, g_track_kalsera_alpha > 0.0f,
        g_track_cloud_p_step > 0.0f, g_track_rr_alpha < 1.0f,  g_track_sub_expl > 0.0f,
        g_track_lg_decay > 0.0f,     g_track_godray_weight > 0.0f,
        // The space field's mesh once it has grown a surface: at the first meshing row it
        // has none, and its draws would otherwise be built at the first frame that shows it.
        slot == 2 && g_track_kal_p_step == 0.0f && g_track_sdf_13 >= 0.25f,
        // The ribbons the tunnel draws only over a stretch of whole rings (its meteor's tail
        // shows at bar 66, half-way through the scene).
        truncToInt(g_track_ribbon_end) > std::max(truncToInt(g_track_ribbon_start), 0),
    };
    U64 key = slot;
    for (size_t i = 0; i < sizeof(on) / sizeof(on[0]); ++i)
        key |= (U64)on[i] << (8 + i);
    U64 overlay = (U64)(chooseOverlay(g_track_overlay_idx) + 1);
    return key | overlay << 32;
}

std::vector<WarmRow> sceneWarmRows(U64 (*frameKeyAt)(F64 row))
{
    // Row by row from the start to the end of the play (an hour at most). A key's first row
    // is where its tracks change, and often where they still hold the values of the stretch
    // before (a camera at the very start of its path, a value stepping a row later): a draw
    // the first row leaves out, say points all behind the camera there, is built in the
    // middle of the play at the cut. So each new key is also drawn a little inside its
    // first run of rows: half-way through a short run, a second in for a long one.
    const F64 LastRow = 3600.0 * SyncRowsPerSecond;
    const F64 InsideRows = SyncRowsPerSecond;
    std::vector<WarmRow> rows;
    std::vector<U64> seen, seenScene;
    U64 runKey = FrameKey_None;
    F64 runStart = 0.0;
    bool runScene = false;   // the scene flag of the run being followed
    bool following = false;
    auto endRun = [&](F64 end) {
        if (!following)
            return;
        following = false;
        rows.push_back({runStart + std::min(0.5 * (end - runStart), InsideRows), runScene});
    };
    F64 row = 0.0;
    for (; row <= LastRow; row += 1.0) {
        U64 key = frameKeyAt(row);
        if (following && (key != runKey || row - runStart >= 2.0 * InsideRows))
            endRun(row);
        if (key == FrameKey_End)
            break;
        if (key == FrameKey_None || std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        U64 scene = key & FrameKey_SceneMask;
        bool newScene = std::find(seenScene.begin(), seenScene.end(), scene) == seenScene.end();
        if (newScene)
            seenScene.push_back(scene);
        rows.push_back({row, newScene});
        runKey = key;
        runStart = row;
        runScene = newScene;
        following = true;
    }
    endRun(std::min(row, LastRow));
    return rows;
}

size_t nextPrewarmRow(const std::vector<WarmRow>& rows, size_t& next, F64& lastRow, F64 row,
                      const std::function<bool(F64 row)>& otherScene)
{
    // The driver keeps only so much built code and gives up the least recently used first:
    // what start-up built for a later scene is gone again by its cut, after the scenes
    // warmed and played since (a 60 to 220 ms first frame under water on a machine without
    // the shader cache). So the warm rows of the scene the play cuts to next are drawn again
    // in the last seconds before the cut, one a frame: where the code is still there, a
    // pixel's drawing; where it is not, the build falls on a frame of its own, not the cut.
    const F64 LeadRows = PrewarmLeadSeconds * SyncRowsPerSecond;
    if (row < lastRow)
        next = 0;   // played back: the rows ahead are the ones after this row again
    lastRow = row;
    while (next < rows.size() && rows[next].row <= row)
        ++next;
    // The scene on screen keeps its own code in use: its rows are passed over.
    while (next < rows.size() && rows[next].row - row <= LeadRows) {
        const size_t i = next++;
        if (otherScene(rows[i].row))
            return i;
    }
    return rows.size();
}

void App::warmScenes(GLContext* gl)
{
    // The driver builds the code of a draw at its first use with each set of targets,
    // textures and blending: some 100 to 200 ms the first frame of a scene would otherwise
    // spend, a hitch at every cut and a late first picture. Every scene draws its frame once
    // here, at the rows of each set of draws it makes (see frameKeyAtRow), clipped to one
    // pixel: the code is built, almost nothing is drawn. Where only the tone mapper's
    // overlay is new, only the tone mapper draws.
    warmRows = sceneWarmRows(frameKeyAtRow);
    prewarmNext = 0;
    drawWarmRows(gl, 0, warmRows.size());
    glFinish();
    evaluateSyncTracks(0.0);
}

void App::prewarmNextScene(GLContext* gl, F64 row)
{
    Scene* sequence[Sequence_Count];
    getSequence(sequence);
    auto otherScene = [&](F64 at) {
        evaluateSyncTracks(at);
        Scene* scene = chooseScene(g_track_scene_index, currentScene, sequence).scene;
        return scene && scene != currentScene;
    };
    const size_t i = nextPrewarmRow(warmRows, prewarmNext, prewarmRow, row, otherScene);
    // Before the frame's own interval is taken, so the zero interval of the warm draw is
    // not what the frame moves by.
    if (i < warmRows.size())
        drawWarmRows(gl, i, i + 1);
}

void App::drawWarmRows(GLContext* gl, size_t first, size_t end)
{
    // The scenes are told it is the warm-up, so that they carry nothing from these frames
    // into the play (g_warmingUp), and the camera is put back as the application left it.
    Scene* sequence[Sequence_Count];
    getSequence(sequence);
    struct {
        Vec3f position, forward, up;
        F32 fov, nearPlane, farPlane;
    } saved = {camera.m_position, camera.m_forward, camera.m_up, camera.m_fov, camera.m_near, camera.m_far};
    glScissor(0, 0, 1, 1);
    g_warmingUp = true;
    for (size_t i = first; i < end && i < warmRows.size(); ++i) {
        const WarmRow& warm = warmRows[i];
        evaluateSyncTracks(warm.row);
        Scene* scene = chooseScene(g_track_scene_index, currentScene, sequence).scene;
        if (!scene)
            continue;
        g_frameTime = 0.0f;
        camera.m_fov = g_track_fov;
        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (warm.scene) {
            scene->render(window, camera);
            bloom->apply(gl, sceneColorTexture, 4, g_track_bloom_lumi, g_track_bloom_thre, g_track_bloom_offset);
        }
        toneMapper->exposure = g_track_exposure;
        toneMapper->render(window, camera);
        glDisable(GL_SCISSOR_TEST);
        GLContext::checkErrors();
    }
    g_warmingUp = false;
    // The scissor box as a fresh context has it, for whoever turns the test on next.
    Vec2i size = window.getSize();
    glScissor(0, 0, size.x, size.y);
    camera.m_position = saved.position;
    camera.m_forward = saved.forward;
    camera.m_up = saved.up;
    camera.m_fov = saved.fov;
    camera.m_near = saved.nearPlane;
    camera.m_far = saved.farPlane;
}

} // namespace FW
