#include "platform/Mesh.hpp"
#include "platform/File.hpp"
#include "platform/GLContext.hpp"
#include "platform/Prefetch.hpp"
#include <SDL.h>
#include <tiny_obj_loader.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace FW {

//------------------------------------------------------------------------
// Buffer

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this != &other) {
        // The old name is ours alone; the copied data gets a name of its own when asked.
        release();
        m_data = other.m_data;
        m_dirty = true;
    }
    return *this;
}

Buffer::~Buffer() { release(); }

void Buffer::release()
{
    // Only in the context that made it: after that context is gone the name may belong
    // to some other buffer of a newer one.
    if (m_gl && m_glContext && SDL_GL_GetCurrentContext() == m_glContext)
        glDeleteBuffers(1, &m_gl);
    m_gl = 0;
    m_glContext = nullptr;
}

GLuint Buffer::getGLBuffer()
{
    if (m_gl && m_glContext != SDL_GL_GetCurrentContext())
        release();                     // a name of a context that is gone means nothing here
    if (!m_gl) {
        glGenBuffers(1, &m_gl);
        m_glContext = SDL_GL_GetCurrentContext();
        m_dirty = true;
    }
    if (m_dirty) {
        // The copy-write target, so that the caller's array and element bindings stay put.
        GLint saved = 0;
        glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &saved);
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_gl);
        glBufferData(GL_COPY_WRITE_BUFFER, (GLsizeiptr)m_data.size(), m_data.empty() ? nullptr : m_data.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_COPY_WRITE_BUFFER, (GLuint)saved);
        m_dirty = false;
    }
    return m_gl;
}

//------------------------------------------------------------------------
// MeshBase

static const int s_attribComponents[4] = {3, 3, 4, 2};

MeshBase::MeshBase(bool hasNormal, bool hasColor, bool hasTexCoord)
{
    const bool has[4] = {true, hasNormal, hasColor, hasTexCoord};
    for (int t = 0; t < 4; ++t) {
        if (!has[t])
            continue;
        m_attribs.push_back(Attrib{(AttribType)t, s_attribComponents[t], m_stride});
        m_offsets[t] = m_stride;
        m_stride += s_attribComponents[t] * (int)sizeof(F32);
    }
}

int MeshBase::findAttrib(AttribType type, int start) const
{
    for (int i = max(start + 1, 0); i < numAttribs(); ++i)
        if (m_attribs[i].type == type)
            return i;
    return -1;
}

// Vertex bytes are not aligned for floats in general: go through memcpy.
static void readFloats(const U8* p, F32* out, int n) { std::memcpy(out, p, (size_t)n * sizeof(F32)); }
static void writeFloats(U8* p, const F32* in, int n) { std::memcpy(p, in, (size_t)n * sizeof(F32)); }

Vec3f MeshBase::getPosition(int i) const
{
    Vec3f v;
    readFloats(vertex(i) + m_offsets[AttribType_Position], v.getPtr(), 3);
    return v;
}

Vec3f MeshBase::getNormal(int i) const
{
    Vec3f v;
    if (m_offsets[AttribType_Normal] >= 0)
        readFloats(vertex(i) + m_offsets[AttribType_Normal], v.getPtr(), 3);
    return v;
}

Vec4f MeshBase::getColor(int i) const
{
    Vec4f v(1.0f);
    if (m_offsets[AttribType_Color] >= 0)
        readFloats(vertex(i) + m_offsets[AttribType_Color], v.getPtr(), 4);
    return v;
}

Vec2f MeshBase::getTexCoord(int i) const
{
    Vec2f v;
    if (m_offsets[AttribType_TexCoord] >= 0)
        readFloats(vertex(i) + m_offsets[AttribType_TexCoord], v.getPtr(), 2);
    return v;
}

void MeshBase::setPosition(int i, const Vec3f& p) { writeFloats(vertex(i) + m_offsets[AttribType_Position], p.getPtr(), 3); }

void MeshBase::setNormal(int i, const Vec3f& n)
{
    if (m_offsets[AttribType_Normal] >= 0)
        writeFloats(vertex(i) + m_offsets[AttribType_Normal], n.getPtr(), 3);
}

void MeshBase::setColor(int i, const Vec4f& c)
{
    if (m_offsets[AttribType_Color] >= 0)
        writeFloats(vertex(i) + m_offsets[AttribType_Color], c.getPtr(), 4);
}

void MeshBase::setTexCoord(int i, const Vec2f& t)
{
    if (m_offsets[AttribType_TexCoord] >= 0)
        writeFloats(vertex(i) + m_offsets[AttribType_TexCoord], t.getPtr(), 2);
}

int MeshBase::numTriangles() const
{
    size_t n = 0;
    for (const Submesh& s : m_submeshes)
        n += s.indices.size();
    return (int)n;
}

void MeshBase::getBBox(Vec3f& lo, Vec3f& hi) const
{
    int n = numVertices();
    if (n == 0) {
        lo = hi = Vec3f();
        return;
    }
    lo = hi = getPosition(0);
    for (int i = 1; i < n; ++i) {
        Vec3f p = getPosition(i);
        lo = min(lo, p);
        hi = max(hi, p);
    }
}

void MeshBase::xform(const Mat4f& m)
{
    // The inverse transpose is the cofactor matrix over the determinant. Since normals are
    // renormalised only the determinant's sign matters, and the cofactors stay defined for a
    // singular matrix, where a plain inverse would zero every normal.
    Mat3f a = m.getXYZ();
    Vec3f c0 = a.getCol(0), c1 = a.getCol(1), c2 = a.getCol(2);
    Mat3f cof;
    cof.setCol(0, c1.cross(c2));
    cof.setCol(1, c2.cross(c0));
    cof.setCol(2, c0.cross(c1));
    F32 sign = a.det() < 0.0f ? -1.0f : 1.0f;

    bool hasNormal = m_offsets[AttribType_Normal] >= 0;
    for (int i = 0, n = numVertices(); i < n; ++i) {
        setPosition(i, m.transformPoint(getPosition(i)));
        if (hasNormal)
            setNormal(i, ((cof * getNormal(i)) * sign).normalized());
    }
}

void MeshBase::append(const MeshBase& other)
{
    int base = numVertices();
    int n = other.numVertices();
    resizeVertices(base + n);
    for (int i = 0; i < n; ++i) {
        setPosition(base + i, other.getPosition(i));
        setNormal(base + i, other.getNormal(i));
        setColor(base + i, other.getColor(i));
        setTexCoord(base + i, other.getTexCoord(i));
    }
    for (const Submesh& s : other.m_submeshes) {
        Submesh d;
        d.material = s.material;
        d.indices.reserve(s.indices.size());
        for (const Vec3i& t : s.indices)
            d.indices.push_back(t + Vec3i(base));
        m_submeshes.push_back(std::move(d));
    }
    m_vboDirty = true;
}

// Sums the (area-weighted) face normals of every triangle touching a vertex.
static void accumulateFaceNormals(const MeshBase& mesh, std::vector<Vec3f>& sums)
{
    sums.assign((size_t)mesh.numVertices(), Vec3f());
    int nv = mesh.numVertices();
    for (int s = 0; s < mesh.numSubmeshes(); ++s)
        for (const Vec3i& t : mesh.indices(s)) {
            if (t.min() < 0 || t.max() >= nv)
                continue;
            Vec3f p0 = mesh.getPosition(t.x);
            Vec3f fn = (mesh.getPosition(t.y) - p0).cross(mesh.getPosition(t.z) - p0);
            sums[t.x] += fn;
            sums[t.y] += fn;
            sums[t.z] += fn;
        }
}

void MeshBase::recomputeNormals()
{
    if (m_offsets[AttribType_Normal] < 0) {
        MeshBase withNormals(true, m_offsets[AttribType_Color] >= 0, m_offsets[AttribType_TexCoord] >= 0);
        withNormals.append(*this);
        *this = withNormals;
    }
    std::vector<Vec3f> sums;
    accumulateFaceNormals(*this, sums);
    for (int i = 0; i < numVertices(); ++i)
        setNormal(i, sums[i].normalized());
}

Buffer& MeshBase::getVBO()
{
    if (m_vboDirty) {
        size_t total = m_vertices.size();
        for (const Submesh& s : m_submeshes)
            total += s.indices.size() * sizeof(Vec3i);
        std::vector<U8> data;
        data.reserve(total);
        data.insert(data.end(), m_vertices.begin(), m_vertices.end());
        for (Submesh& s : m_submeshes) {
            s.ofsInVBO = (S64)data.size();
            s.numIndices = (int)s.indices.size() * 3;
            const U8* p = (const U8*)s.indices.data();
            data.insert(data.end(), p, p + s.indices.size() * sizeof(Vec3i));
        }
        m_vbo.setData(std::move(data));
        m_vboDirty = false;
    }
    return m_vbo;
}

void MeshBase::setGLAttrib(GLContext* gl, int attribIndex, S32 loc)
{
    (void)gl;
    if (loc < 0 || attribIndex < 0 || attribIndex >= numAttribs())
        return;
    const Attrib& a = m_attribs[attribIndex];
    GLuint vbo = getVBO().getGLBuffer();
    GLint saved = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glVertexAttribPointer((GLuint)loc, a.components, GL_FLOAT, GL_FALSE, m_stride, (const void*)(size_t)a.offset);
    glEnableVertexAttribArray((GLuint)loc);
    glBindBuffer(GL_ARRAY_BUFFER, (GLuint)saved);
}

//------------------------------------------------------------------------
// OBJ + MTL import

namespace {

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Which colour keys a material states itself: the absent ones keep the framework's
// defaults (tinyobjloader would make them zero).
struct StatedKeys {
    bool kd = false, ks = false, ns = false;
};

// Reads MTL files relative to the OBJ's folder and remembers, per material, the folder of
// its MTL file (texture paths are relative to it) and the keys it states. A missing MTL
// file becomes a pending error; the import goes on without its materials.
class MtlReader : public tinyobj::MaterialReader {
public:
    explicit MtlReader(const std::string& objFolder) : m_objFolder(objFolder) {}

    bool operator()(const std::string& matId, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* matMap, std::string* warn, std::string* err) override
    {
        std::string name = matId;
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::string path = (!name.empty() && name[0] == '/') ? name : m_objFolder + name;
        std::vector<U8> bytes;
        if (!readWholeFile(path, bytes)) {
            if (warn)
                *warn += "Material file '" + path + "' not found\n";
            return false;
        }
        std::string text(bytes.begin(), bytes.end());
        size_t before = materials->size();
        std::istringstream in(text);
        tinyobj::LoadMtl(matMap, materials, &in, warn, err);

        std::vector<StatedKeys> stated = scanStatedKeys(text);
        size_t added = materials->size() - before;
        for (size_t i = 0; i < added; ++i) {
            folders.push_back(folderOf(path));
            // Should the two readings ever disagree, trust the loader's values as they are.
            keys.push_back(stated.size() == added ? stated[i] : StatedKeys{true, true, true});
        }
        return true;
    }

    std::vector<std::string> folders;  // per material index
    std::vector<StatedKeys> keys;      // per material index

private:
    // Mirrors the loader's reading of the lines closely enough to count its materials.
    static std::vector<StatedKeys> scanStatedKeys(const std::string& text)
    {
        std::vector<StatedKeys> out;
        bool named = false;
        StatedKeys cur;
        std::istringstream in(text);
        std::string line;
        auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || isSpace(line.back())))
                line.pop_back();
            size_t p = line.find_first_not_of(" \t");
            if (p == std::string::npos)
                continue;
            const char* t = line.c_str() + p;
            if (std::strncmp(t, "newmtl", 6) == 0 && isSpace(t[6])) {
                if (named)
                    out.push_back(cur);
                cur = StatedKeys();
                named = t[7] != '\0';
            } else if ((t[0] == 'K' || t[0] == 'N') && t[1] && isSpace(t[2])) {
                if (t[0] == 'K' && t[1] == 'd')
                    cur.kd = true;
                else if (t[0] == 'K' && t[1] == 's')
                    cur.ks = true;
                else if (t[0] == 'N' && t[1] == 's')
                    cur.ns = true;
            }
        }
        if (named)
            out.push_back(cur);
        return out;
    }

    std::string m_objFolder;
};

struct IndexKey {
    int v, n, t;
    bool operator==(const IndexKey& o) const { return v == o.v && n == o.n && t == o.t; }
};
struct IndexKeyHash {
    size_t operator()(const IndexKey& k) const
    {
        U64 h = (U64)(U32)k.v * 0x9E3779B97F4A7C15ull;
        h ^= (U64)(U32)k.n * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= (U64)(U32)k.t * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return (size_t)h;
    }
};

// One Texture per image file for the whole import, failed loads included, so a file
// named by several materials is read (and reported) once.
Texture loadTexture(std::map<std::string, Texture>& cache, const std::string& folder, std::string name)
{
    if (name.empty())
        return Texture();
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::string path = name[0] == '/' ? name : folder + name;
    auto it = cache.find(path);
    if (it != cache.end())
        return it->second;
    Texture t = Texture::import(path);
    cache[path] = t;
    return t;
}

MeshBase::Material convertMaterial(const tinyobj::material_t& m, const StatedKeys& keys, const std::string& folder,
                                   std::map<std::string, Texture>& cache)
{
    MeshBase::Material out;
    out.name = m.name;
    if (keys.kd)
        out.diffuse = Vec4f(m.diffuse[0], m.diffuse[1], m.diffuse[2], 1.0f);
    out.diffuse.w = m.dissolve;        // d (or 1 - Tr); 1 when absent
    if (keys.ks)
        out.specular = Vec3f(m.specular[0], m.specular[1], m.specular[2]);
    if (keys.ns)
        out.glossiness = m.shininess;
    out.textures[MeshBase::TextureType_Diffuse] = loadTexture(cache, folder, m.diffuse_texname);
    out.textures[MeshBase::TextureType_Alpha] = loadTexture(cache, folder, m.alpha_texname);
    out.textures[MeshBase::TextureType_Displacement] = loadTexture(cache, folder, m.displacement_texname);
    out.textures[MeshBase::TextureType_Normal] =
        loadTexture(cache, folder, !m.bump_texname.empty() ? m.bump_texname : m.normal_texname);
    out.textures[MeshBase::TextureType_Environment] = loadTexture(cache, folder, m.reflection_texname);
    out.textures[MeshBase::TextureType_Specular] = loadTexture(cache, folder, m.specular_texname);
    return out;
}

// Corner counts of the file's faces of three corners or more, in file order, read as the
// loader reads its lines: a face line is "f" and a blank after any leading blanks, and each
// corner a run of characters up to a blank, the line's end or a zero byte.
std::vector<size_t> faceLineCorners(const std::string& text)
{
    std::vector<size_t> out;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r')
            ++eol;
        const char* q = p;
        while (q < eol && blank(*q))
            ++q;
        if (eol - q >= 2 && q[0] == 'f' && blank(q[1])) {
            size_t corners = 0;
            bool inCorner = false;
            for (q += 2; q < eol && *q != '\0'; ++q) {
                corners += !blank(*q) && !inCorner;
                inCorner = !blank(*q);
            }
            if (corners >= 3)
                out.push_back(corners);
        }
        p = eol + 1;
    }
    return out;
}

// The corners of every face, shape by shape. The loader keeps a face's corner count in one
// byte: a face of 256 corners or more leaves it short by a multiple of 256, and every later
// face of its shape would be read from the wrong corners. When the counts do not add up to
// the corners read, they come from the file's own face lines, each of which must agree with
// the loader's byte; false when they do not, or do not add up either.
bool faceCorners(const std::vector<tinyobj::shape_t>& shapes, const std::istringstream& file,
                 std::vector<std::vector<size_t>>& out)
{
    out.assign(shapes.size(), {});
    bool addUp = true;
    for (size_t s = 0; s < shapes.size(); ++s) {
        const tinyobj::mesh_t& m = shapes[s].mesh;
        out[s].assign(m.num_face_vertices.begin(), m.num_face_vertices.end());
        size_t sum = 0;
        for (size_t n : out[s])
            sum += n;
        addUp = addUp && sum == m.indices.size();
    }
    if (addUp)
        return true;

    const std::vector<size_t> lines = faceLineCorners(file.str());
    size_t next = 0;
    for (size_t s = 0; s < shapes.size(); ++s) {
        size_t sum = 0;
        for (size_t& n : out[s]) {
            if (next == lines.size() || lines[next] % 256 != n)
                return false;
            n = lines[next++];
            sum += n;
        }
        if (sum != shapes[s].mesh.indices.size())
            return false;
    }
    return next == lines.size();
}

MeshBase* buildMesh(const String& path, const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                    const std::vector<std::vector<size_t>>& corners, const std::vector<tinyobj::material_t>& materials,
                    const MtlReader& reader)
{
    const int nv = (int)(attrib.vertices.size() / 3);
    const int nn = (int)(attrib.normals.size() / 3);
    const int nt = (int)(attrib.texcoords.size() / 2);
    const int nm = (int)materials.size();

    // A number the loader could not hold (an exponent past the float range, say) would
    // spread through the normals and the surface areas unnoticed: such a file is damaged.
    const struct {
        const std::vector<tinyobj::real_t>& values;
        size_t stride;
        const char* what;
    } arrays[] = {{attrib.vertices, 3, "vertex"}, {attrib.normals, 3, "normal"}, {attrib.texcoords, 2, "texture coordinate"}};
    for (const auto& a : arrays)
        for (size_t i = 0; i < a.values.size(); ++i)
            if (!std::isfinite(a.values[i])) {
                setError("Cannot import mesh '%s': %s %zu holds a number that is not finite!", path.getPtr(), a.what,
                         i / a.stride + 1);
                return nullptr;
            }

    // Check every corner before building anything: the loader passes indices beyond the
    // arrays on with only a warning.
    size_t faces = 0;
    for (size_t si = 0; si < shapes.size(); ++si) {
        const tinyobj::shape_t& sh = shapes[si];
        size_t corner = 0;
        for (size_t fv : corners[si]) {
            for (size_t k = corner; k < corner + fv && k < sh.mesh.indices.size(); ++k) {
                const tinyobj::index_t& ix = sh.mesh.indices[k];
                if (ix.vertex_index < 0 || ix.vertex_index >= nv || ix.normal_index < -1 || ix.normal_index >= nn ||
                    ix.texcoord_index < -1 || ix.texcoord_index >= nt) {
                    setError("Cannot import mesh '%s': face %zu refers to a vertex, normal or texture coordinate "
                             "that does not exist!", path.getPtr(), faces + 1);
                    return nullptr;
                }
            }
            corner += fv;
            faces += fv >= 3;
        }
    }
    if (faces == 0) {
        setError("Cannot import mesh '%s': the file holds no faces!", path.getPtr());
        return nullptr;
    }

    MeshBase* mesh = new MeshBase(true, false, true);
    std::map<std::string, Texture> textureCache;
    for (int i = 0; i < nm; ++i) {
        int s = mesh->addSubmesh();
        const StatedKeys keys = i < (int)reader.keys.size() ? reader.keys[i] : StatedKeys{true, true, true};
        const std::string folder = i < (int)reader.folders.size() ? reader.folders[i] : folderOf(path.str());
        mesh->material(s) = convertMaterial(materials[i], keys, folder, textureCache);
    }
    int defaultSubmesh = -1;

    std::unordered_map<IndexKey, int, IndexKeyHash> vertexOf;
    vertexOf.reserve(attrib.vertices.size() / 3 + 16);
    std::vector<int> positionOf;       // per mesh vertex: its OBJ position index
    std::vector<bool> needsNormal;     // per mesh vertex: the file gave it none
    auto vertexFor = [&](const tinyobj::index_t& ix) {
        IndexKey key{ix.vertex_index, ix.normal_index, ix.texcoord_index};
        auto it = vertexOf.find(key);
        if (it != vertexOf.end())
            return it->second;
        int v = mesh->numVertices();
        mesh->resizeVertices(v + 1);
        const F32* p = &attrib.vertices[(size_t)ix.vertex_index * 3];
        mesh->setPosition(v, Vec3f(p[0], p[1], p[2]));
        if (ix.normal_index >= 0) {
            const F32* n = &attrib.normals[(size_t)ix.normal_index * 3];
            mesh->setNormal(v, Vec3f(n[0], n[1], n[2]).normalized());
        }
        if (ix.texcoord_index >= 0) {
            const F32* t = &attrib.texcoords[(size_t)ix.texcoord_index * 2];
            mesh->setTexCoord(v, Vec2f(t[0], 1.0f - t[1]));
        }
        positionOf.push_back(ix.vertex_index);
        needsNormal.push_back(ix.normal_index < 0);
        vertexOf.emplace(key, v);
        return v;
    };

    for (size_t si = 0; si < shapes.size(); ++si) {
        const tinyobj::shape_t& sh = shapes[si];
        size_t first = 0;
        for (size_t f = 0; f < corners[si].size(); ++f) {
            const size_t fv = corners[si][f];
            if (first + fv > sh.mesh.indices.size())
                break;
            if (fv >= 3) {
                int matId = f < sh.mesh.material_ids.size() ? sh.mesh.material_ids[f] : -1;
                int s;
                if (matId >= 0 && matId < nm) {
                    s = matId;
                } else {
                    if (defaultSubmesh < 0)
                        defaultSubmesh = mesh->addSubmesh();
                    s = defaultSubmesh;
                }
                std::vector<Vec3i>& tris = mesh->mutableIndices(s);
                // Polygons as fans around their first corner.
                int v0 = vertexFor(sh.mesh.indices[first]);
                int prev = vertexFor(sh.mesh.indices[first + 1]);
                for (size_t k = 2; k < fv; ++k) {
                    int cur = vertexFor(sh.mesh.indices[first + k]);
                    tris.push_back(Vec3i(v0, prev, cur));
                    prev = cur;
                }
            }
            first += fv;
        }
    }

    // Vertices the file gave no normal: area-weighted sums over every face at the same
    // position, so that texture seams do not show as shading seams.
    bool anyMissing = false;
    for (bool b : needsNormal)
        anyMissing = anyMissing || b;
    if (anyMissing) {
        std::vector<Vec3f> sums((size_t)nv);
        for (int s = 0; s < mesh->numSubmeshes(); ++s)
            for (const Vec3i& t : mesh->indices(s)) {
                Vec3f p0 = mesh->getPosition(t.x);
                Vec3f fn = (mesh->getPosition(t.y) - p0).cross(mesh->getPosition(t.z) - p0);
                for (int c = 0; c < 3; ++c)
                    sums[(size_t)positionOf[t[c]]] += fn;
            }
        for (int v = 0; v < mesh->numVertices(); ++v)
            if (needsNormal[v])
                mesh->setNormal(v, sums[(size_t)positionOf[v]].normalized());
    }
    return mesh;
}

} // namespace

namespace {

// What an import hands back: the mesh or null, and the error it left pending, if any.
struct ImportedMesh {
    std::unique_ptr<MeshBase> mesh;
    bool failed = false;
    std::string error;
};

std::string prefetchKey(const std::string& path) { return "obj:" + path; }

MeshBase* importMeshHere(const String& path);

} // namespace

void prefetchMesh(const String& path)
{
    std::string p = path.str();
    prefetch<ImportedMesh>(prefetchKey(p), [p] {
        ImportedMesh out;
        out.mesh.reset(importMeshHere(p.c_str()));
        // The textures' mipmaps too, ahead of their upload on the caller's thread.
        std::vector<const Image*> done;
        for (int s = 0; out.mesh && s < out.mesh->numSubmeshes(); ++s)
            for (Texture& t : out.mesh->material(s).textures)
                if (t.getImage() && std::find(done.begin(), done.end(), t.getImage()) == done.end()) {
                    done.push_back(t.getImage());
                    t.buildMipmaps();
                }
        if (const char* err = getError()) {
            out.failed = true;
            out.error = err;
        }
        return out;
    });
}

MeshBase* importMesh(const String& path)
{
    ImportedMesh early;
    if (!takePrefetched(prefetchKey(path.str()), early))
        return importMeshHere(path);
    if (early.failed)
        setError("%s", early.error.c_str());
    return early.mesh.release();
}

namespace {

MeshBase* importMeshHere(const String& path)
{
    std::vector<U8> bytes;
    if (!readWholeFile(path.str(), bytes))
        return nullptr;

    try {
        MtlReader reader(folderOf(path.str()));
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::vector<U8>().swap(bytes);
        // Polygons are split here, as plain fans: the loader's own splitting reads
        // positions before anything has checked the indices.
        bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, &reader, false, false);
        if (!ok) {
            std::string reason = err.substr(0, err.find('\n'));
            setError("Cannot import mesh '%s': %s!", path.getPtr(), reason.empty() ? "unreadable OBJ" : reason.c_str());
            return nullptr;
        }
        std::vector<std::vector<size_t>> corners;
        if (!faceCorners(shapes, in, corners)) {
            setError("Cannot import mesh '%s': its faces' corner counts do not add up to the corners read!",
                     path.getPtr());
            return nullptr;
        }
        return buildMesh(path, attrib, shapes, corners, materials, reader);
    } catch (const std::exception& e) {
        setError("Cannot import mesh '%s': %s!", path.getPtr(), e.what());
        return nullptr;
    }
}

} // namespace

} // namespace FW
