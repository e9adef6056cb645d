#pragma once
// Free-flying camera as a window listener: W/A/S/D move along the view and sideways, R/F
// up and down, at m_speed units per second; the arrow keys and a left-button drag turn it.
// The movement happens at paint events, by m_speed x the time since the previous paint.
#include "platform/CommonControls.hpp"

namespace FW {

class CameraControls : public Window::Listener, public CommonControls::StateObject {
public:
    enum Feature {
        Feature_AlignYButton = 1 << 0,
        Feature_AlignZButton = 1 << 1,
        Feature_KeepAlignToggle = 1 << 2,
        Feature_SpeedSlider = 1 << 3,
        Feature_FOVSlider = 1 << 4,
        Feature_NearSlider = 1 << 5,
        Feature_FarSlider = 1 << 6,
        Feature_StereoControls = 1 << 7,
        Feature_All = 0xFF,
    };

    // With a panel, adds its controls there (by the feature bits) and registers itself as a
    // state object, so that the panel's snapshots hold the camera.
    CameraControls(CommonControls* controls = nullptr, U32 features = Feature_All);
    ~CameraControls() override;

    bool handleEvent(const Window::Event& ev) override;
    void readState(StateDump& d) override;
    void writeState(StateDump& d) const override;

    Mat4f getWorldToCamera() const;    // right-handed view matrix looking down m_forward
    Mat4f getCameraToWorld() const { return getWorldToCamera().inverted(); }
    Mat4f getCameraToClip() const { return Mat4f::perspective(m_fov, m_near, m_far, m_aspectRatio); }

    Vec3f m_position = Vec3f(0, 0, 0);
    Vec3f m_forward = Vec3f(0, 0, -1);
    Vec3f m_up = Vec3f(0, 1, 0);
    F32 m_fov = 70.0f;                 // degrees
    F32 m_near = 0.1f;
    F32 m_far = 1000.0f;
    F32 m_aspectRatio = 9.0f / 16.0f;  // height over width
    bool m_keepAligned = false;
    F32 m_speed = 1.0f;

private:
    CommonControls* m_controls;
    Window* m_window = nullptr;
    bool m_dragging = false;
    U32 m_keys = 0;
    F64 m_lastMoveTime = -1.0;
    S32 m_alignRequest = 0;            // target of the align buttons: 1 Y up, 2 Z up

    void turn(F32 yaw, F32 pitch);
    void update(F64 dt);
};

} // namespace FW
