#include "platform/Bindless.hpp"
#include "platform/Types.hpp"
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Emulated handles carry this bit above the texture name, so that 0 is never a handle.
const GLuint64 HandleTag = 1ull << 32;
const int FirstUnit = 16;
const int NumUnits = 16;              // units 16 to 31

int s_native = -1;                    // -1 undecided, 0 emulated, 1 the driver's extension
std::map<GLuint64, int> s_resident;   // handle -> texture unit
bool s_unitUsed[NumUnits] = {};

bool native()
{
    if (s_native < 0) {
        // From the extension string only: llvmpipe's GetProcAddress returns stubs for
        // these entry points that raise GL_INVALID_OPERATION.
        bool found = false;
        GLint n = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        for (GLint i = 0; i < n && !found; ++i) {
            const char* ext = (const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i);
            found = ext && std::strcmp(ext, "GL_ARB_bindless_texture") == 0;
        }
        const char* force = std::getenv("VELMORA_EMULATE_BINDLESS");
        if (force && force[0] && force[0] != '0')
            found = false;
        s_native = found ? 1 : 0;
        if (!found) {
            GLint units = 0;
            glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
            if (units < FirstUnit + NumUnits)
                FW::fail("Bindless texture emulation needs %d texture image units, the driver has %d!",
                         FirstUnit + NumUnits, (int)units);
        }
    }
    return s_native == 1;
}

GLuint textureOf(GLuint64 handle) { return (GLuint)(handle & 0xFFFFFFFFull); }

} // namespace

namespace FW {
bool hasNativeBindless() { return native(); }

void resetBindlessState()
{
    s_native = -1;
    s_resident.clear();
    for (bool& u : s_unitUsed)
        u = false;
}
} // namespace FW

GLuint64 glGetTextureHandleARB(GLuint texture)
{
    if (native())
        return epoxy_glGetTextureHandleARB(texture);
    if (texture == 0)
        return 0;
    return HandleTag | (GLuint64)texture;
}

GLboolean glIsTextureHandleResidentARB(GLuint64 handle)
{
    if (native())
        return epoxy_glIsTextureHandleResidentARB(handle);
    return s_resident.count(handle) ? GL_TRUE : GL_FALSE;
}

void glMakeTextureHandleResidentARB(GLuint64 handle)
{
    if (native()) {
        epoxy_glMakeTextureHandleResidentARB(handle);
        return;
    }
    if (s_resident.count(handle))
        return;
    int slot = -1;
    for (int i = 0; i < NumUnits && slot < 0; ++i)
        if (!s_unitUsed[i])
            slot = i;
    if (slot < 0)
        FW::fail("glMakeTextureHandleResidentARB: more than %d texture handles resident at once!", NumUnits);
    s_unitUsed[slot] = true;
    s_resident[handle] = FirstUnit + slot;
    // Binds on the reserved unit without touching the active texture unit.
    glBindTextureUnit((GLuint)(FirstUnit + slot), textureOf(handle));
}

void glMakeTextureHandleNonResidentARB(GLuint64 handle)
{
    if (native()) {
        epoxy_glMakeTextureHandleNonResidentARB(handle);
        return;
    }
    auto it = s_resident.find(handle);
    if (it == s_resident.end())
        return;
    int unit = it->second;
    glBindTextureUnit((GLuint)unit, 0);
    s_unitUsed[unit - FirstUnit] = false;
    s_resident.erase(it);
}

void glUniformHandleui64ARB(GLint location, GLuint64 handle)
{
    if (native()) {
        epoxy_glUniformHandleui64ARB(location, handle);
        return;
    }
    if (location < 0)
        return;
    auto it = s_resident.find(handle);
    if (it != s_resident.end()) {
        glUniform1i(location, it->second);
        return;
    }
    // Not resident: point the sampler at a reserved unit that holds nothing, so that it
    // samples an incomplete texture (black) rather than whatever unit 0 holds.
    for (int i = NumUnits - 1; i >= 0; --i) {
        if (!s_unitUsed[i]) {
            glUniform1i(location, FirstUnit + i);
            return;
        }
    }
}
