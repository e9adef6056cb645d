#pragma once
// What bench/bench_scene.cpp hands a scene's own bench file: the frame's shared objects, a
// way to reach the other scenes, and the trivial draws a floor is made of. One file per
// scene, bench/floor_<scene>.cpp, registers the scene with one BenchSceneRegistration (see
// bench/floor_logo.cpp and the top of bench/bench_scene.cpp).
#include "platform/CameraControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Scene.hpp"
#include "toolkit/render/PassTimer.hpp"

namespace FW {

class GaussianBlur;
class RenderTarget;

// The objects the application gives its scenes, built as the application builds them.
struct SceneBenchContext {
    GLContext* gl;
    Window* window;
    CameraControls* camera;
    RenderTarget* sharedTarget;   // the scene draws its final image here
    S32 width;
    S32 height;
    F64 row;   // the music row measured (the tracks are already evaluated there)
    // Another registered scene by name, built on first use: for scenes built on the
    // resources of another, as createScenes hands them over.
    Scene* scene(const char* name);
};

struct BenchScene {
    const char* name;        // --scene=NAME, compared without case
    F64 defaultRow;          // music row measured when --row is not given
    // Builds the scene as createScenes does.
    Scene* (*create)(SceneBenchContext& ctx);
    // One frame of the scene's floor: every point, triangle and full-screen draw of its
    // frame, in the same order, into the same targets, with the same blending, point
    // smoothing and sizes, but with the trivial programs below. End each pass with
    // passMark("name"), the same names as the scene's own marks.
    void (*floor)(SceneBenchContext& ctx, Scene& scene);
};

struct BenchSceneRegistration {
    explicit BenchSceneRegistration(const BenchScene& entry);
};

// Trivial draws for floors. `outputs` is the number of colour outputs of the bound target
// (each written with a constant vec4).

// The full-screen strip (attribute 0 corners) with a write-only fragment stage.
void floorQuad(S32 outputs = 1);

// Points from vao with a vertex stage that only transforms attribute 0 by toScreen and
// sizes them as the scene's own does: clamp(sizeNear / clip w + sizeConst, minSize,
// maxSize) pixels. The caller sets point smoothing, sprites, blending and depth as the
// scene does; program point size is turned on here.
void floorPoints(GLuint vao, S32 count, const Mat4f& toScreen, F32 sizeConst, F32 sizeNear, F32 minSize,
                 F32 maxSize, S32 outputs = 1);

// The draws of blur.apply(in, out, passes) with a write-only fragment stage: the same
// framebuffer, the same attachments in the same order, 2 passes draws.
void floorBlur(GaussianBlur& blur, GLuint out, S32 passes);

// groups work groups of 128 invocations of an empty compute kernel, then the barrier the
// scenes use (their particle steps).
void floorCompute(U32 groups);
// The same for any dispatch: gx x gy x gz groups of lx x ly x lz invocations.
void floorComputeGrid(U32 gx, U32 gy, U32 gz, S32 lx, S32 ly, S32 lz);

} // namespace FW
