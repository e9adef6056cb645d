#pragma once
// Loading what the program cannot draw without. A file that is missing or damaged stops the
// program before anything reaches for it, with one line on standard output that names it
// and exit code 1 (exitWithMessage). The line is
//     Could not load the WHAT "PATH": WHY
// where WHAT is what the file is to its owner ("image", "mesh", "logo mesh", "camera
// path", ...), WHY the importer's pending error or what the check found ("unknown error"
// when there is neither); only readPointFileOrExit prints readPointFileChecked's own
// message, which names the point file in its own words.
#include "platform/GLContext.hpp"
#include "platform/Image.hpp"
#include "platform/Math.hpp"
#include "platform/Mesh.hpp"
#include <string>
#include <vector>

namespace FW {

[[noreturn]] void stopLoading(const char* what, const std::string& path, const char* why);

// A PNG as an image.
Image* loadImageOrExit(const std::string& path, const char* what = "image");
// A PNG as a GL texture in its own format with mipmaps.
GLuint loadTextureOrExit(const std::string& path, const char* what = "image");
// An OBJ mesh with its materials and textures; a missing material file or texture counts as
// missing too, since the mesh would be drawn without them. Given noTriangles, a mesh with no
// triangles stops too, with that as the reason.
MeshBase* loadMeshOrExit(const std::string& path, const char* what = "mesh", const char* noTriangles = nullptr);

// A point-list file that is not a usable camera path (cameraPathProblem, PointFile.hpp), or
// is missing, stops the program: the tolerant reader would fill a short file with points at
// the origin.
void checkCameraPathOrExit(const std::string& path);
// readPointFileChecked (PointFile.hpp), or a stop with its message.
void readPointFileOrExit(const std::string& path, S32 minPoints, std::vector<Vec3f>& points);

} // namespace FW
