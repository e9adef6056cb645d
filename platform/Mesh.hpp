#pragma once
// Imported meshes: interleaved vertices, one submesh per material group.
#include "platform/Image.hpp"
#include <string>
#include <vector>

namespace FW {

class GLContext;

// A GL buffer built from CPU data on demand. A copy holds the data but no GL name: it
// makes its own buffer when asked, so no two objects ever delete the same name.
class Buffer {
public:
    enum Owner { CPU = 0, GL = 1 };
    Buffer() = default;
    Buffer(const Buffer& other) : m_data(other.m_data) {}
    Buffer& operator=(const Buffer& other);
    ~Buffer();

    void setOwner(Owner o) { if (o == GL) getGLBuffer(); }
    // Uploads when the data changed since the last call; leaves every binding as it was.
    GLuint getGLBuffer();
    void setData(std::vector<U8> data) { m_data = std::move(data); m_dirty = true; }
    const std::vector<U8>& getData() const { return m_data; }

private:
    void release();

    std::vector<U8> m_data;
    GLuint m_gl = 0;
    void* m_glContext = nullptr;       // the context the name belongs to
    bool m_dirty = true;
};

class MeshBase {
public:
    enum AttribType {
        AttribType_Position = 0,       // 3 x F32
        AttribType_Normal = 1,         // 3 x F32
        AttribType_Color = 2,          // 4 x F32
        AttribType_TexCoord = 3,       // 2 x F32
    };
    enum TextureType {
        TextureType_Diffuse = 0,       // map_Kd
        TextureType_Alpha = 1,         // map_d
        TextureType_Displacement = 2,  // disp
        TextureType_Normal = 3,        // bump, map_Bump, norm
        TextureType_Environment = 4,   // refl
        TextureType_Specular = 5,      // map_Ks
        TextureType_Max = 6,
    };
    struct Attrib {
        AttribType type;
        int components;                // floats
        int offset;                    // bytes within a vertex
    };
    struct Material {
        String name;
        Vec4f diffuse = Vec4f(0.75f, 0.75f, 0.75f, 1.0f);
        Vec3f specular = Vec3f(0.5f, 0.5f, 0.5f);
        F32 glossiness = 32.0f;
        Texture textures[TextureType_Max];
    };
    struct Submesh {
        std::vector<Vec3i> indices;
        Material material;
        S64 ofsInVBO = 0;              // byte offset of the indices in the VBO (set by getVBO)
        int numIndices = 0;
    };

    // Layout: position at 0; then, in this order, whichever of normal, colour, texcoord
    // exist. The default is the import layout: position 0, normal 12, texcoord 24, stride 32.
    MeshBase(bool hasNormal = true, bool hasColor = false, bool hasTexCoord = true);
    MeshBase(const MeshBase& other) = default;
    MeshBase& operator=(const MeshBase& other) = default;

    int numAttribs() const { return (int)m_attribs.size(); }
    const Attrib& attrib(int i) const { return m_attribs[i]; }
    int findAttrib(AttribType type, int start = -1) const;   // first index after start, or -1
    int vertexStride() const { return m_stride; }

    int numVertices() const { return m_stride ? (int)(m_vertices.size() / m_stride) : 0; }
    void resizeVertices(int n) { m_vertices.resize((size_t)n * m_stride); m_vboDirty = true; }
    U8* vertex(int i) { m_vboDirty = true; return m_vertices.data() + (size_t)i * m_stride; }
    const U8* vertex(int i) const { return m_vertices.data() + (size_t)i * m_stride; }
    Vec3f getPosition(int i) const;
    Vec3f getNormal(int i) const;      // zero when the mesh has no normals
    Vec4f getColor(int i) const;       // (1, 1, 1, 1) when the mesh has no colours
    Vec2f getTexCoord(int i) const;    // zero when the mesh has none
    // Setters of an attribute the layout lacks do nothing.
    void setPosition(int i, const Vec3f& p);
    void setNormal(int i, const Vec3f& n);
    void setColor(int i, const Vec4f& c);
    void setTexCoord(int i, const Vec2f& t);

    int numSubmeshes() const { return (int)m_submeshes.size(); }
    int addSubmesh() { m_submeshes.emplace_back(); m_vboDirty = true; return numSubmeshes() - 1; }
    std::vector<Vec3i>& mutableIndices(int s) { m_vboDirty = true; return m_submeshes[s].indices; }
    const std::vector<Vec3i>& indices(int s) const { return m_submeshes[s].indices; }
    Material& material(int s) { return m_submeshes[s].material; }
    const Material& material(int s) const { return m_submeshes[s].material; }
    const Submesh& submesh(int s) const { return m_submeshes[s]; }
    int numTriangles() const;

    // Over all vertices; an empty mesh gives lo = hi = (0, 0, 0).
    void getBBox(Vec3f& lo, Vec3f& hi) const;
    // Positions by m, normals by the inverse transpose of its 3x3, renormalised.
    void xform(const Mat4f& m);
    // Appends other's vertices and submeshes, converting its layout to this one: an
    // attribute other lacks becomes zero (colour: opaque white).
    void append(const MeshBase& other);
    // Area-weighted vertex normals from the triangles (adds a normal attribute if absent).
    void recomputeNormals();

    // Vertices followed by every submesh's triangles (three S32 each) in one buffer;
    // records each submesh's ofsInVBO and numIndices. Rebuilt after any change.
    Buffer& getVBO();
    // Points location loc at attribute attribIndex of the VBO (glVertexAttribPointer with
    // the VBO as the array buffer) and enables the array; ignored when loc < 0 or the
    // index is no attribute. The GL_ARRAY_BUFFER binding is left as it was.
    void setGLAttrib(GLContext* gl, int attribIndex, S32 loc);

private:
    std::vector<Attrib> m_attribs;
    int m_offsets[4] = {-1, -1, -1, -1};   // byte offset per AttribType, -1 when absent
    int m_stride = 0;
    std::vector<U8> m_vertices;
    std::vector<Submesh> m_submeshes;
    Buffer m_vbo;
    bool m_vboDirty = true;
};

// Wavefront OBJ + MTL (tinyobjloader) in the default layout. Texture coordinates are
// stored as (u, 1 - v); vertices without a normal in the file get area-weighted ones.
// One submesh per material in material-file order, faceless materials included, then
// one more for faces without a material. Texture paths are relative to the MTL's folder;
// materials naming one file share one Texture. The caller owns the mesh.
// Null plus a pending error when the OBJ cannot be read, is damaged (a face refers to a
// vertex that does not exist) or holds no faces. A missing MTL file or texture image
// still gives the mesh (without those materials or textures) but leaves a pending
// error naming the file, so the program's start-up check stops with that name.
MeshBase* importMesh(const String& path);
// Starts importing the OBJ at path (its materials and texture images too) on a worker,
// so that start-up need not parse one file after another; the next importMesh of the
// same path takes the result, waiting for it if need be, with the same mesh and the same
// pending error as an import in place. GL work stays with the caller.
void prefetchMesh(const String& path);

} // namespace FW
