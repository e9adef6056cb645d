#pragma once
// OpenGL entry points (libepoxy), the bindless-texture calls going through Bindless.hpp.
#include <epoxy/gl.h>
#include "platform/Bindless.hpp"
