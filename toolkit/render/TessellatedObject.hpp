#pragma once
// One imported mesh drawn through a program with tessellation stages, so the evaluation
// stage can displace the refined surface, into the four outputs of a G-buffer. The object
// builds its program under its own name and looks it up at every draw; the mesh belongs to
// the caller and must outlive the object.
#include "platform/CameraControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Mesh.hpp"
#include "platform/Window.hpp"
#include <string>

namespace FW {

class TessellatedObject {
public:
    // A null mesh is a caller error that ends the program with a message.
    TessellatedObject(GLContext* gl, MeshBase* mesh, const std::string& vertexFile,
                      const std::string& tessControlFile, const std::string& tessEvaluationFile,
                      const std::string& fragmentFile, const std::string& name);

    void buildPrograms(GLContext* gl);
    void draw(Window& window, CameraControls& camera, const Mat4f& toWorld);
    // The same draw with the context and camera given directly.
    void draw(GLContext* gl, const CameraControls& camera, const Mat4f& toWorld);

    std::string name;
    std::string vertexFile;
    std::string tessControlFile;
    std::string tessEvaluationFile;
    std::string fragmentFile;
    MeshBase* mesh = nullptr;
    // Sent as "dispUniform" (amplitude, frequency, drift speed in the shipped shaders);
    // zero, that is flat, until the owner sets it.
    Vec3f displacement = Vec3f(0, 0, 0);
};

} // namespace FW
