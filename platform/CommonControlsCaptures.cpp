// The files the panel writes and reads: state snapshots (a digit loads one, Alt and a digit
// saves it) and screenshots of the frame.
#include "platform/CommonControlsInternal.hpp"
#include "platform/File.hpp"
#include "platform/GL.hpp"
#include "platform/Image.hpp"
#include <sys/stat.h>

namespace FW {

namespace {

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void CommonControls::setStateFilePrefix(const String& prefix) { m_statePrefix = prefix; }

String CommonControls::getStateFileName(int idx) const
{
    if (m_statePrefix.isEmpty())
        return sprintf("state_%d.dat", idx);
    return m_statePrefix + sprintf("_state_%d.dat", idx);
}

bool CommonControls::loadState(int idx)
{
    StateDump d;
    String name = getStateFileName(idx);
    if (!d.load(name.str()))
        return false;
    // Every object reads once with nothing taken: a value refused leaves them all as they were.
    d.setChecking(true);
    for (StateObject* o : m_stateObjects)
        o->readState(d);
    d.setChecking(false);
    if (const char* why = d.refusal()) {
        FW::printf("Could not load state from '%s': %s; the current state is kept\n", name.getPtr(), why);
        return false;
    }
    for (StateObject* o : m_stateObjects)
        o->readState(d);
    if (m_window)
        m_window->repaint();
    return true;
}

bool CommonControls::saveState(int idx)
{
    StateDump d;
    for (StateObject* o : m_stateObjects)
        o->writeState(d);
    String name = getStateFileName(idx);
    bool ok = createParentDirectories(name.str()) && d.save(name.str());
    if (ok)
        FW::printf("Saved state to '%s'\n", name.getPtr());
    else
        FW::printf("Could not save state to '%s'\n", name.getPtr());
    return ok;
}

String CommonControls::nextScreenshotName()
{
    for (int n = 0; n < 100000; ++n) {
        String name = sprintf("%s/screenshot_%03d.png", CaptureDirectory, n);
        if (!fileExists(name.str()))
            return name;
    }
    return sprintf("%s/screenshot.png", CaptureDirectory);
}

void CommonControls::takeScreenshot()
{
    if (!m_window || !m_window->getGL())
        return;
    Vec2i size = m_window->getSize();
    if (size.x <= 0 || size.y <= 0)
        return;

    Image image = readBackBuffer(size);
    String name = nextScreenshotName();
    bool hadError = getError() != nullptr;
    if (createParentDirectories(name.str()) && exportImage(name, &image)) {
        FW::printf("Saved screenshot '%s'\n", name.getPtr());
    } else {
        // A screenshot that cannot be written is not worth ending the program for.
        FW::printf("Could not save screenshot '%s'\n", name.getPtr());
        if (!hadError)
            clearError();
    }
}

} // namespace FW
