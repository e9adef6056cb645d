// Entry point: the program's FW::init hook builds the application, then the window
// layer's message loop runs until no window is left.
//
// The original framework pinned the main thread to the first processor here. On Linux an
// affinity mask set now would be inherited by every thread created later, among them the
// worker threads of Mesa's llvmpipe rasteriser, which would then share one core: the
// thread is deliberately left unpinned (one thread does all of the program's own work
// anyway, so nothing depends on the pinning).
#include "platform/Types.hpp"
#include "platform/Window.hpp"

namespace FW {
void init();   // defined by the program (app/App.cpp)
}

int main()
{
    FW::init();
    FW::failIfError();
    FW::Window::runMessageLoop();
    return 0;
}
