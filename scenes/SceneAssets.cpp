#include "scenes/SceneAssets.hpp"
#include "platform/File.hpp"
#include "platform/GLContext.hpp"
#include "platform/Image.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include <cstdlib>

namespace FW {

namespace {

[[noreturn]] void stop(const char* what, const std::string& path, const char* why)
{
    FW::printf("Could not load the %s \"%s\": %s\n", what, path.c_str(), why ? why : "unknown error");
    std::exit(1);
}

} // namespace

GLuint loadTextureOrExit(const std::string& path)
{
    clearError();
    Image* image = importImage(path.c_str());
    if (!image)
        stop("image", path, getError());
    GLuint tex = image->createGLTexture(ImageFormat_Own, true);
    delete image;
    if (!tex)
        stop("image", path, getError());
    return tex;
}

MeshBase* loadMeshOrExit(const std::string& path)
{
    clearError();
    MeshBase* mesh = importMesh(path.c_str());
    if (!mesh)
        stop("mesh", path, getError());
    if (const char* err = getError())
        stop("mesh", path, err);
    return mesh;
}

void checkCameraPathOrExit(const std::string& path)
{
    clearError();
    std::vector<U8> bytes;
    if (!readWholeFile(path, bytes))
        stop("camera path", path, getError());
    if (const char* why = cameraPathProblem(std::string(bytes.begin(), bytes.end())))
        stop("camera path", path, why);
}

void sendUniform3f(const GLContext::Program* prog, const char* name, const Vec3f& v)
{
    S32 loc = prog ? prog->getUniformLoc(name) : -1;
    if (loc != -1)
        glUniform3f(loc, v.x, v.y, v.z);
}

void sendUniformMatrix(const GLContext::Program* prog, const char* name, const Mat4f& m)
{
    S32 loc = prog ? prog->getUniformLoc(name) : -1;
    if (loc != -1)
        glUniformMatrix4fv(loc, 1, GL_FALSE, m.getPtr());
}

} // namespace FW
