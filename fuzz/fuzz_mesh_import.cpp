// libFuzzer target: any bytes as a Wavefront OBJ file through the platform's mesh import.
// A damaged file gives no mesh and a pending error, never a crash; a mesh it gives has
// every index inside its vertices.
#include "fuzz/MemoryFile.hpp"
#include "platform/Mesh.hpp"

using namespace FW;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::MemoryFile file("mesh");
    file.write(data, size);
    file.quiet();
    MeshBase* mesh = importMesh(String(file.path));
    file.loud();
    if (mesh) {
        int n = mesh->numVertices();
        for (int s = 0; s < mesh->numSubmeshes(); ++s)
            for (const Vec3i& t : mesh->indices(s))
                fuzz::check(t.x >= 0 && t.y >= 0 && t.z >= 0 && t.x < n && t.y < n && t.z < n);
        delete mesh;
    }
    clearError();
    return 0;
}
