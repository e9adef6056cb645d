#pragma once
// GL_ARB_bindless_texture, emulated where the driver lacks it (llvmpipe, whose stubs
// raise GL_INVALID_OPERATION even though GetProcAddress finds them). The decision is
// made once from the extension string. Emulation: a handle names its texture; making
// it resident binds it on a reserved unit (16 to 31); glUniformHandleui64ARB sets the
// sampler uniform to that unit; non-resident unbinds it. Shaders declare plain
// `uniform sampler2D diffuseSamplers[N]` and select elements with constant indices.
#include <epoxy/gl.h>

#undef glGetTextureHandleARB
#undef glIsTextureHandleResidentARB
#undef glMakeTextureHandleResidentARB
#undef glMakeTextureHandleNonResidentARB
#undef glUniformHandleui64ARB

GLuint64 glGetTextureHandleARB(GLuint texture);
GLboolean glIsTextureHandleResidentARB(GLuint64 handle);
void glMakeTextureHandleResidentARB(GLuint64 handle);
void glMakeTextureHandleNonResidentARB(GLuint64 handle);
void glUniformHandleui64ARB(GLint location, GLuint64 handle);

namespace FW {
bool hasNativeBindless();          // true when the driver's extension is used (VELMORA_EMULATE_BINDLESS=1 forces the emulation)
void resetBindlessState();         // forgets residency and the decision: called when a GL context goes away
}
