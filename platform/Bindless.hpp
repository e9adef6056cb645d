#pragma once
// GL_ARB_bindless_texture: the driver's own where its extension string lists it, emulated
// where it does not (llvmpipe, whose stubs raise GL_INVALID_OPERATION even though
// GetProcAddress finds them) or where VELMORA_EMULATE_BINDLESS=1 asks for it. The decision
// is made at the first call (again after resetBindlessState). Emulation: a handle names
// its texture; making it resident binds it on a reserved unit (16 to 31);
// glUniformHandleui64ARB sets the sampler uniform to that unit; non-resident unbinds it.
// Shaders select elements of their `sampler2D diffuseSamplers[N]` with constant indices
// and declare the array layout(bindless_sampler) when NATIVE_BINDLESS is defined
// (stagePrologue, GLContext.hpp), as the driver's own extension takes handles only in
// samplers declared so.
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
