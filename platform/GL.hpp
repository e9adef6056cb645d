#pragma once
// OpenGL entry points (libepoxy) plus our stand-ins for the bindless-texture calls.
#include <epoxy/gl.h>
#include "platform/Bindless.hpp"
