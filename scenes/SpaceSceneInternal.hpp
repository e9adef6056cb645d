#pragma once
// What the space scene's files share: the distance field's file, the two lights set on a
// program, the lit passes' common set-up, and the point state a point pass states and puts
// back. SpaceScene.cpp holds construction and resources, SpaceSceneFrame.cpp the frame,
// SpaceSceneDevelopment.cpp the controls, the ribbon paths' editing and the parts no frame
// draws.
#include "platform/GLContext.hpp"
#include "platform/Math.hpp"

namespace FW {
// Private to the scene's files, which call them unqualified as they would their own.
namespace space {

const char* const SdfPath = "shaders/kalsera_scene/sdf.glsl";

void setLights(const GLContext::Program* p);
// The head, the cloud and the field mesh are lit alike: the program in use with its view,
// its model's two matrices, the camera and the lights.
void useLitProgram(GLContext::Program* p, const Mat4f& toScreen, const Mat4f& posToWorld,
                   const Mat4f& normalToWorld, const Vec3f& cameraPos);

// Point state is global GL state that outlives a pass: each point pass states all of it
// and puts back what it found, whatever the scene before left on.
struct PointPassState {
    PointPassState(bool programSize, bool smooth, bool sprite)
        : wasProgramSize(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE)), wasSmooth(glIsEnabled(GL_POINT_SMOOTH)),
          wasSprite(glIsEnabled(GL_POINT_SPRITE))
    {
        enable(GL_VERTEX_PROGRAM_POINT_SIZE, programSize);
        enable(GL_POINT_SMOOTH, smooth);
        enable(GL_POINT_SPRITE, sprite);
    }
    ~PointPassState()
    {
        enable(GL_VERTEX_PROGRAM_POINT_SIZE, wasProgramSize);
        enable(GL_POINT_SMOOTH, wasSmooth);
        enable(GL_POINT_SPRITE, wasSprite);
    }
    static void enable(GLenum cap, bool on)
    {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    bool wasProgramSize, wasSmooth, wasSprite;
};

} // namespace space
using namespace space;
} // namespace FW
