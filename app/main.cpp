// Entry point: FW::init builds the application, then the window layer's message loop runs
// until no window is left.
//
// The main thread is left free to run on any core: an affinity mask set here would be
// inherited by every thread created later, among them the rasteriser's worker threads in
// Mesa's llvmpipe, which would then share one core. All of the program's own work runs on
// this one thread anyway, so nothing depends on where it runs.
#include "platform/Types.hpp"
#include "platform/Window.hpp"

namespace FW {
void init();   // app/App.cpp
}

int main()
{
    FW::init();
    FW::failIfError();
    FW::Window::runMessageLoop();
    return 0;
}
