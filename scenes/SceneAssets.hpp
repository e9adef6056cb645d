#pragma once
// Loading what a scene cannot draw without, the way every scene stops when it is missing:
// a message naming the file on the console and exit code 1, before anything uses it.
#include "platform/Math.hpp"
#include "platform/GLContext.hpp"
#include "platform/Mesh.hpp"
#include <string>
#include <vector>

namespace FW {

// A PNG as a GL texture in its own format with mipmaps.
GLuint loadTextureOrExit(const std::string& path);
// An OBJ mesh with its materials and textures; a missing material file or texture counts
// as missing too, since the mesh would be drawn without them.
MeshBase* loadMeshOrExit(const std::string& path);

// Null when the text is a usable camera path (a count of four or more and that many points,
// each three numbers), else what is wrong with it.
const char* cameraPathProblem(const std::string& text);
// Stops the program when the file is missing or not a usable camera path: the point-list
// reader would fill a short file with points at the origin.
void checkCameraPathOrExit(const std::string& path);

} // namespace FW
