#include "platform/CameraControls.hpp"
#include "platform/Timer.hpp"
#include <algorithm>
#include <cmath>

namespace FW {

namespace {

enum Key {
    Key_Forward = 1 << 0,    // W
    Key_Left = 1 << 1,       // A
    Key_Back = 1 << 2,       // S
    Key_Right = 1 << 3,      // D
    Key_Up = 1 << 4,         // R
    Key_Down = 1 << 5,       // F
    Key_TurnUp = 1 << 6,     // arrow up
    Key_TurnDown = 1 << 7,   // arrow down
    Key_TurnLeft = 1 << 8,   // arrow left
    Key_TurnRight = 1 << 9,  // arrow right
};

U32 keyBit(const String& key)
{
    if (key == "U+0057") return Key_Forward;
    if (key == "U+0041") return Key_Left;
    if (key == "U+0053") return Key_Back;
    if (key == "U+0044") return Key_Right;
    if (key == "U+0052") return Key_Up;
    if (key == "U+0046") return Key_Down;
    if (key == "Up") return Key_TurnUp;
    if (key == "Down") return Key_TurnDown;
    if (key == "Left") return Key_TurnLeft;
    if (key == "Right") return Key_TurnRight;
    return 0;
}

const F32 TurnRate = 1.0f;         // radians per second for the arrow keys
const F32 DragRate = 0.005f;       // radians per pixel of mouse drag

// A basis (right, up) for a view direction, falling back to another up vector when the
// given one is parallel to the direction.
void basis(const Vec3f& forward, const Vec3f& upHint, Vec3f& f, Vec3f& r, Vec3f& u)
{
    f = forward.normalized();
    if (f.length() == 0.0f)
        f = Vec3f(0, 0, -1);
    r = cross(f, upHint);
    if (r.length() < 1e-6f) {
        Vec3f alt = std::fabs(f.y) < 0.99f ? Vec3f(0, 1, 0) : Vec3f(0, 0, 1);
        r = cross(f, alt);
    }
    r = r.normalized();
    u = cross(r, f);
}

} // namespace

CameraControls::CameraControls(CommonControls* controls, U32 features) : m_controls(controls)
{
    if (!m_controls)
        return;
    m_controls->addStateObject(this);
    if (features & Feature_AlignYButton)
        m_controls->addToggle(&m_alignRequest, 1, "", "Align camera to Y up", true);
    if (features & Feature_AlignZButton)
        m_controls->addToggle(&m_alignRequest, 2, "", "Align camera to Z up", true);
    if (features & Feature_KeepAlignToggle)
        m_controls->addToggle(&m_keepAligned, "", "Keep camera aligned");
    bool sliders = (features & (Feature_SpeedSlider | Feature_FOVSlider | Feature_NearSlider | Feature_FarSlider)) != 0;
    if (sliders)
        m_controls->beginSliderStack();
    if (features & Feature_SpeedSlider)
        m_controls->addSlider(&m_speed, 1.0e-3f, 1.0e5f, true, "", "", "Camera speed = %g");
    if (features & Feature_FOVSlider)
        m_controls->addSlider(&m_fov, 1.0f, 179.0f, false, "", "", "Camera FOV = %.1f");
    if (features & Feature_NearSlider)
        m_controls->addSlider(&m_near, 1.0e-3f, 1.0e3f, true, "", "", "Camera near = %g");
    if (features & Feature_FarSlider)
        m_controls->addSlider(&m_far, 1.0f, 1.0e6f, true, "", "", "Camera far = %g");
    if (sliders)
        m_controls->endSliderStack();
    // Feature_StereoControls: no stereo rendering here, so nothing to offer.
}

CameraControls::~CameraControls()
{
    // The panel must outlive the camera (as in the application, which declares it first).
    if (m_controls) {
        m_controls->removeControl(&m_alignRequest);
        m_controls->removeControl(&m_keepAligned);
        m_controls->removeControl(&m_speed);
        m_controls->removeControl(&m_fov);
        m_controls->removeControl(&m_near);
        m_controls->removeControl(&m_far);
        m_controls->removeStateObject(this);
    }
    if (m_window && Window::isAlive(m_window))
        m_window->removeListener(this);
}

bool CameraControls::handleEvent(const Window::Event& ev)
{
    switch (ev.type) {
    case Window::EventType_AddListener:
        m_window = ev.window;
        m_lastMoveTime = -1.0;
        return false;
    case Window::EventType_RemoveListener:
        if (ev.window == m_window)
            m_window = nullptr;
        m_keys = 0;
        m_dragging = false;
        return false;
    case Window::EventType_KeyDown:
        if (ev.key == "!MouseLeft")
            m_dragging = true;
        m_keys |= keyBit(ev.key);
        if (m_keys && m_window)
            m_window->repaint();
        return false;
    case Window::EventType_KeyUp:
        if (ev.key == "!MouseLeft")
            m_dragging = false;
        m_keys &= ~keyBit(ev.key);
        return false;
    case Window::EventType_Mouse:
        if (m_dragging && (ev.mouseDelta.x || ev.mouseDelta.y)) {
            turn(-(F32)ev.mouseDelta.x * DragRate, -(F32)ev.mouseDelta.y * DragRate);
            if (m_window)
                m_window->repaint();
        }
        return false;
    case Window::EventType_Paint: {
        F64 now = Timer::ticksToSecs(Timer::queryTicks());
        // A long stall (loading, a breakpoint) must not throw the camera across the world.
        F64 dt = m_lastMoveTime < 0.0 ? 0.0 : std::min(now - m_lastMoveTime, 0.25);
        m_lastMoveTime = now;
        update(dt);
        return false;
    }
    default:
        return false;
    }
}

void CameraControls::turn(F32 yaw, F32 pitch)
{
    Vec3f f, r, u;
    basis(m_forward, m_up, f, r, u);
    if (m_keepAligned) {
        // Yaw about the fixed up vector; pitch about the right vector, stopping short of
        // looking straight along up so that the basis stays defined.
        Vec3f up = m_up.normalized();
        if (up.length() == 0.0f)
            up = Vec3f(0, 1, 0);
        f = Mat3f::rotation(up, yaw) * f;
        basis(f, up, f, r, u);
        Vec3f g = Mat3f::rotation(r, pitch) * f;
        if (std::fabs(dot(g.normalized(), up)) < 0.995f)
            f = g;
        m_forward = f.normalized();
    } else {
        f = Mat3f::rotation(u, yaw) * f;
        basis(f, u, f, r, u);
        Mat3f p = Mat3f::rotation(r, pitch);
        m_forward = (p * f).normalized();
        m_up = (p * u).normalized();
    }
}

void CameraControls::update(F64 dt)
{
    if (m_alignRequest) {
        m_up = m_alignRequest == 2 ? Vec3f(0, 0, 1) : Vec3f(0, 1, 0);
        Vec3f f, r, u;
        basis(m_forward, m_up, f, r, u);
        // Level the view: remove the component along the new up unless nothing is left.
        Vec3f level = f - m_up * dot(f, m_up);
        if (level.length() > 1e-3f)
            m_forward = level.normalized();
        m_alignRequest = 0;
    }
    if (!m_keys || dt <= 0.0)
        return;

    F32 t = (F32)dt;
    F32 yaw = 0.0f, pitch = 0.0f;
    if (m_keys & Key_TurnLeft) yaw += TurnRate * t;
    if (m_keys & Key_TurnRight) yaw -= TurnRate * t;
    if (m_keys & Key_TurnUp) pitch += TurnRate * t;
    if (m_keys & Key_TurnDown) pitch -= TurnRate * t;
    if (yaw != 0.0f || pitch != 0.0f)
        turn(yaw, pitch);

    Vec3f f, r, u;
    basis(m_forward, m_up, f, r, u);
    Vec3f upMove = m_keepAligned ? m_up.normalized() : u;
    Vec3f move(0, 0, 0);
    if (m_keys & Key_Forward) move += f;
    if (m_keys & Key_Back) move -= f;
    if (m_keys & Key_Right) move += r;
    if (m_keys & Key_Left) move -= r;
    if (m_keys & Key_Up) move += upMove;
    if (m_keys & Key_Down) move -= upMove;
    m_position += move * (m_speed * t);
    if (m_window)
        m_window->repaint();
}

Mat4f CameraControls::getWorldToCamera() const
{
    // Right-handed: the camera looks down its -z axis, x to the right, y up.
    Vec3f f, r, u;
    basis(m_forward, m_up, f, r, u);
    Mat4f m;
    m.setRow(0, Vec4f(r, -dot(r, m_position)));
    m.setRow(1, Vec4f(u, -dot(u, m_position)));
    m.setRow(2, Vec4f(-f, dot(f, m_position)));
    m.setRow(3, Vec4f(0, 0, 0, 1));
    return m;
}

// What a snapshot holds of the camera: one list for reading and writing, so that the two
// cannot drift apart.
template <class Camera, class F> static void forEachStateField(Camera& c, F f)
{
    f("m_position", c.m_position);
    f("m_forward", c.m_forward);
    f("m_up", c.m_up);
    f("m_fov", c.m_fov);
    f("m_near", c.m_near);
    f("m_far", c.m_far);
    f("m_speed", c.m_speed);
    f("m_keepAligned", c.m_keepAligned);
}

void CameraControls::readState(StateDump& d)
{
    d.pushOwner("CameraControls");
    forEachStateField(*this, [&](const char* name, auto& v) { d.get(name, v); });
    d.popOwner();
}

void CameraControls::writeState(StateDump& d) const
{
    d.pushOwner("CameraControls");
    forEachStateField(*this, [&](const char* name, const auto& v) { d.set(name, v); });
    d.popOwner();
}

} // namespace FW
