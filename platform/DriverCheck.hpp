#pragma once
// What the program needs of the GL driver, checked as soon as the context exists and before
// any shader is compiled: a driver that falls short is told so in words, with what it
// offers, instead of failing later in a shader log ("vertex shader lacks `main'") or in a
// wrong picture. Beyond OpenGL 4.5 itself (the shaders start "#version 450 compatibility";
// the renderers use the compatibility profile's fixed-function state), the needs are the
// limits the code relies on above what 4.5 guarantees, and the texture units the bindless
// emulation reserves.
#include <string>
#include <vector>

namespace FW {

const int NeededGLVersion = 45;                 // major * 10 + minor
const int NeededGLSLVersion = 450;
// The line every shader stage starts with: "#version 450 compatibility".
inline std::string versionLine() { return "#version " + std::to_string(NeededGLSLVersion) + " compatibility"; }
// The bindless emulation binds resident textures on units 16 to 31.
const int NeededCombinedTextureUnits = 32;
// The particle draws read their materials from a storage buffer in the vertex stage
// (4.5 guarantees none there).
const int NeededVertexStorageBlocks = 1;
// The space scene's march writes its mesh into a storage buffer of 32 MiB, bound whole
// (it grows for a field that needs more).
const long long NeededStorageBlockBytes = 1LL << 25;
// The ribbon, knot and submarine draws read their vertices from buffer textures; the
// largest, a ribbon's, holds 404,880 texels (4.5 guarantees 65,536).
const int NeededTextureBufferTexels = 1 << 19;

// What a driver offers, as its context reports it.
struct DriverOffer {
    int glVersion = 0;            // major * 10 + minor
    bool coreProfile = false;     // a core profile context (no fixed-function state)
    int glslVersion = 0;          // 450 for "4.50"; 0 when unreadable
    int combinedTextureUnits = 0;
    int vertexStorageBlocks = 0;
    long long storageBlockBytes = 0;
    int textureBufferTexels = 0;
    std::string version, glsl, renderer;   // the driver's own strings
};

// The offer of the current context.
DriverOffer queryDriverOffer();

// "4.50" -> 450, "4.60 NVIDIA" -> 460, "OpenGL ES GLSL ES 3.20" -> 320; 0 when there is no
// version number.
int parseGLSLVersion(const std::string& s);

// One line for each need the offer falls short of ("OpenGL 4.5: the driver offers 4.4");
// empty when the driver serves. The limits are judged only on a 4.5 driver.
std::vector<std::string> driverShortfalls(const DriverOffer& offer);

// The whole of what the program needs, in words.
std::string driverNeeds();

// The fatal message for a driver that falls short; program names the program.
std::string driverShortfallMessage(const std::string& program, const DriverOffer& offer,
                                   const std::vector<std::string>& shortfalls);

// The fatal message when no 4.5 compatibility context could be made. offer is what a
// context without a version request reported, or null when none could be made at all.
std::string noContextMessage(const std::string& program, const std::string& why, const DriverOffer* offer);

} // namespace FW
