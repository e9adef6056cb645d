/*
 * Loads a scene's texture and mesh and checks its camera path; any failure goes through stop,
 * which prints the kind of asset, the path and the reason, then exits with code 1. Each entry
 * point clears the error state first, so an error it reads was raised by this load.
 */
#include "scenes/SceneAssets.hpp"
#include "platform/File.hpp"
#include "platform/GLContext.hpp"
#include "platform/Image.hpp"
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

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
    // The image is freed whether or not the texture was made; a zero texture name stops the
    // program.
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
    // A mesh returned with an error still set stops the program too.
    if (const char* err = getError())
        stop("mesh", path, err);
    return mesh;
}

const char* cameraPathProblem(const std::string& text)
{
    std::istringstream in(text);
    // The classic locale keeps '.' as the decimal point whatever the process locale is.
    in.imbue(std::locale::classic());
    long long count = 0;
    if (!(in >> count))
        return "no point count on the first line";
    if (count < 4)
        return "fewer than four points";
    // Point by point: the count is the file's claim, and three times it need not fit.
    for (long long i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            // On a failed read the stream is rewound to the token's start: a word still there
            // means the token was not a finite number, and nothing there means the text ran out
            // before the count.
            std::streampos at = in.tellg();
            F32 v;
            if (!(in >> v) || !std::isfinite(v)) {
                in.clear();
                in.seekg(at);
                std::string word;
                return (in >> word) ? "a coordinate that is not a finite number" : "fewer points than its count";
            }
        }
    return nullptr;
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

} // namespace FW
