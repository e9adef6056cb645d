/*
 * Each loader clears the pending error, calls the importer, and on a null result or a leftover
 * error calls stopLoading. That function never returns, so every caller either gets a usable
 * object back or the process ends.
 */
#include "toolkit/render/RequiredAssets.hpp"
#include "platform/File.hpp"
#include "toolkit/geometry/PointFile.hpp"

namespace FW {

void stopLoading(const char* what, const std::string& path, const char* why)
{
    exitWithMessage("Could not load the %s \"%s\": %s\n", what, path.c_str(), why ? why : "unknown error");
}

Image* loadImageOrExit(const std::string& path, const char* what)
{
    clearError();
    Image* image = importImage(path.c_str());
    if (!image)
        stopLoading(what, path, getError());
    return image;
}

GLuint loadTextureOrExit(const std::string& path, const char* what)
{
    Image* image = loadImageOrExit(path, what);
    GLuint tex = image->createGLTexture(ImageFormat_Own, true);
    // The image is not needed once the texture has been made, so it is freed before the result is
    // checked.
    delete image;
    if (!tex)
        stopLoading(what, path, getError());
    return tex;
}

MeshBase* loadMeshOrExit(const std::string& path, const char* what, const char* noTriangles)
{
    clearError();
    MeshBase* mesh = importMesh(path.c_str());
    if (!mesh)
        stopLoading(what, path, getError());
    // A mesh can come back with an error still pending, such as a missing material or texture;
    // that stops loading too.
    if (const char* err = getError())
        stopLoading(what, path, err);
    if (noTriangles && mesh->numTriangles() <= 0)
        stopLoading(what, path, noTriangles);
    return mesh;
}

void checkCameraPathOrExit(const std::string& path)
{
    clearError();
    std::vector<U8> bytes;
    if (!readWholeFile(path, bytes))
        stopLoading("camera path", path, getError());
    // The bytes become text for cameraPathProblem, whose null result means the path is usable.
    if (const char* why = cameraPathProblem(std::string(bytes.begin(), bytes.end())))
        stopLoading("camera path", path, why);
}

void readPointFileOrExit(const std::string& path, S32 minPoints, std::vector<Vec3f>& points)
{
    std::string why;
    if (!readPointFileChecked(path, minPoints, points, why))
        exitWithMessage("%s\n", why.c_str());
}

} // namespace FW
