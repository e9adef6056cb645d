// Meshes: OBJ + MTL import (layout, submeshes per material, shared textures, texture
// coordinates, computed normals, damaged files), the mesh operations, the packed VBO and
// the GL side of buffers and attributes.
#include "platform/GLContext.hpp"
#include "platform/Image.hpp"
#include "platform/Mesh.hpp"
#include "platform/Window.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace FW;

namespace {

// The scratch directory, with folders and small images for the importer to find.
struct TempDir : vtest::TempDir {
    TempDir() : vtest::TempDir("mesh") {}
    // The return value of ::mkdir is ignored, so a folder that already exists does not fail the
    // test at this point.
    void mkdir(const std::string& name) const { ::mkdir(file(name).c_str(), 0755); }
    // Writes a small RGBA8 image, 2 by 2 unless told otherwise, so the importer has a real file to
    // load.
    void png(const std::string& name, Vec2i size = Vec2i(2, 2)) const
    {
        Image img(size, ImageFormat_R8G8B8A8);
        // Each byte is i * 29 cut to eight bits, so the pixels differ from one another; byte 9,
        // for example, gives 261, stored as 5.
        for (size_t i = 0; i < img.getByteSize(); ++i)
            img.getMutablePtr()[i] = (U8)(i * 29);
        // ASSERT_TRUE in a helper that returns void leaves only this helper; the calling test goes
        // on but is marked as failed.
        ASSERT_TRUE(exportImage(file(name), &img));
    }
};

// Compares each component on its own with an absolute tolerance, so a failure names the axis that
// is off.
void expectNear(const Vec3f& a, const Vec3f& b, F32 eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Four materials in file order: "red" and "blue" on one image, "unused" without faces,
// "plain" stating only Kd. Faces before the first usemtl have no material.
const char* const SceneMtl =
    "# materials\n"
    "newmtl red\n"
    "Kd 1 0 0\n"
    "Ks 0.2 0.3 0.4\n"
    "Ns 10\n"
    "d 0.5\n"
    "map_Kd shared.png\n"
    "map_Ks spec.png\n"
    "\n"
    "newmtl blue\n"
    "Kd 0 0 1\n"
    "map_Kd shared.png\n"
    "map_Bump normal.png\n"
    "map_d alpha.png\n"
    "disp disp.png\n"
    "refl refl.png\n"
    "\n"
    "newmtl unused\n"
    "Kd 0.1 0.1 0.1\n"
    "\n"
    "newmtl plain\n"
    "Kd 0.5 0.6 0.7\n"
    "Tr 0.25\n";

// Five positions, four texture coordinates and two normals. The second normal has length 2, which
// lets a test check that normals are scaled to unit length. The first face uses position 5 and
// comes before any usemtl.
const char* const SceneObj =
    "mtllib scene.mtl\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 1 0\n"
    "v 0 1 0\n"
    "v 0 0 1\n"
    "vt 0.25 0.1\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vt 0 1\n"
    "vn 0 0 1\n"
    "vn 0 0 2\n"
    "f 1/1/1 2/2/1 5/3/1\n"          // no material yet
    "usemtl red\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n"    // a quad: two triangles
    "usemtl blue\n"
    "f 1/1/1 3/3/1 4/4/1\n"
    "usemtl plain\n"
    "f 1/1/2 2/2/2 3/3/2\n";

class MeshImport : public ::testing::Test {
protected:
    // clearError runs first, so an error left pending by an earlier test cannot satisfy or spoil
    // this test's checks of getError.
    void SetUp() override
    {
        clearError();
        for (const char* png : {"shared.png", "spec.png", "normal.png", "alpha.png", "disp.png", "refl.png"})
            dir.png(png);
        dir.write("scene.mtl", SceneMtl);
        // The OBJ is written last and its full path is kept, so each test can import the scene as
        // it stands.
        objPath = dir.write("scene.obj", SceneObj);
    }
    TempDir dir;
    std::string objPath;
};

TEST_F(MeshImport, OneSubmeshPerMaterialInFileOrderThenTheFacesWithoutOne)
{
    std::unique_ptr<MeshBase> mesh(importMesh(objPath));
    ASSERT_NE(mesh, nullptr) << getError();
    EXPECT_EQ(getError(), nullptr);

    // Submeshes follow the MTL's order of declaration, including "unused", which has no faces. The
    // faces without a material come last, under an empty name.
    struct Expect {
        const char* name;
        size_t triangles;
    } expect[] = {{"red", 2}, {"blue", 1}, {"unused", 0}, {"plain", 1}, {"", 1}};
    ASSERT_EQ(mesh->numSubmeshes(), 5);
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(mesh->material(s).name, expect[s].name);
        EXPECT_EQ(mesh->indices(s).size(), expect[s].triangles);
    }
    // 2 + 1 + 0 + 1 + 1: the empty submesh adds nothing.
    EXPECT_EQ(mesh->numTriangles(), 5);
    // The quad is a fan around its first corner.
    Vec3f q0 = mesh->getPosition(mesh->indices(0)[0].x);
    // Fanning corners 1 2 3 4 gives the triangles (1,2,3) and (1,3,4). Both start at position
    // (0,0,0), and the second ends at the fourth corner, (0,1,0).
    Vec3f q1 = mesh->getPosition(mesh->indices(0)[1].x);
    expectNear(q0, Vec3f(0, 0, 0));
    expectNear(q1, Vec3f(0, 0, 0));
    expectNear(mesh->getPosition(mesh->indices(0)[1].z), Vec3f(0, 1, 0));
}

TEST_F(MeshImport, MaterialsCarryColoursDefaultsAndTextureSlots)
{
    std::unique_ptr<MeshBase> mesh(importMesh(objPath));
    ASSERT_NE(mesh, nullptr) << getError();

    const MeshBase::Material& red = mesh->material(0);
    // Alpha comes from "d 0.5" and sits in diffuse.w next to the Kd colour.
    EXPECT_EQ(red.diffuse, Vec4f(1, 0, 0, 0.5f));
    expectNear(red.specular, Vec3f(0.2f, 0.3f, 0.4f));
    EXPECT_FLOAT_EQ(red.glossiness, 10.0f);

    // What a material does not state keeps the framework's defaults.
    const MeshBase::Material& plain = mesh->material(3);
    EXPECT_FLOAT_EQ(plain.diffuse.x, 0.5f);
    // Tr is read as transparency, so the alpha is 1 - 0.25.
    EXPECT_FLOAT_EQ(plain.diffuse.w, 0.75f);     // Tr 0.25
    // "plain" sets no Ks or Ns, so specular 0.5 grey and glossiness 32 are the defaults it keeps.
    EXPECT_EQ(plain.specular, Vec3f(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(plain.glossiness, 32.0f);
    const MeshBase::Material& none = mesh->material(4);
    // The submesh with no material gets an opaque 0.75 grey.
    EXPECT_EQ(none.diffuse, Vec4f(0.75f, 0.75f, 0.75f, 1.0f));
    for (int t = 0; t < MeshBase::TextureType_Max; ++t) {
        EXPECT_FALSE(plain.textures[t].exists());
        EXPECT_FALSE(none.textures[t].exists());
    }

    // The table maps each MTL keyword to a slot: map_Kd to Diffuse, map_Ks to Specular, map_Bump
    // to Normal, map_d to Alpha, disp to Displacement and refl to Environment.
    const MeshBase::Material& blue = mesh->material(1);
    struct Slot {
        const MeshBase::Material* m;
        MeshBase::TextureType type;
        const char* file;
    } slots[] = {
        {&red, MeshBase::TextureType_Diffuse, "shared.png"},
        {&red, MeshBase::TextureType_Specular, "spec.png"},
        {&blue, MeshBase::TextureType_Diffuse, "shared.png"},
        {&blue, MeshBase::TextureType_Normal, "normal.png"},
        {&blue, MeshBase::TextureType_Alpha, "alpha.png"},
        {&blue, MeshBase::TextureType_Displacement, "disp.png"},
        {&blue, MeshBase::TextureType_Environment, "refl.png"},
    };
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.file);
        const Texture& t = s.m->textures[s.type];
        EXPECT_TRUE(t.exists());
        // The texture's ID is the full path of the image in the scratch folder, not the bare name
        // written in the MTL.
        EXPECT_EQ(t.getID(), dir.file(s.file));
    }
    EXPECT_FALSE(red.textures[MeshBase::TextureType_Normal].exists());
    // One file, one Texture: the same image object behind both materials.
    EXPECT_TRUE(red.textures[0] == blue.textures[0]);
    EXPECT_EQ(red.textures[0].getImage(), blue.textures[0].getImage());
}

TEST_F(MeshImport, VerticesHoldPositionNormalAndFlippedTexCoordAt0_12_24)
{
    std::unique_ptr<MeshBase> mesh(importMesh(objPath));
    ASSERT_NE(mesh, nullptr) << getError();
    // 32 bytes per vertex: three floats of position, three of normal and two of texture
    // coordinate.
    EXPECT_EQ(mesh->vertexStride(), 32);
    struct Want {
        MeshBase::AttribType type;
        int index, components, offset;
    } want[] = {{MeshBase::AttribType_Position, 0, 3, 0},
                {MeshBase::AttribType_Normal, 1, 3, 12},
                {MeshBase::AttribType_TexCoord, 2, 2, 24}};
    ASSERT_EQ(mesh->numAttribs(), 3);
    for (const Want& w : want) {
        // Passing -1 searches from the first attribute. Searching again after the found index must
        // return -1, which proves there is exactly one attribute of each type.
        int i = mesh->findAttrib(w.type, -1);
        ASSERT_EQ(i, w.index);
        EXPECT_EQ(mesh->attrib(i).components, w.components);
        EXPECT_EQ(mesh->attrib(i).offset, w.offset);
        EXPECT_EQ(mesh->findAttrib(w.type, i), -1);
    }
    EXPECT_EQ(mesh->findAttrib(MeshBase::AttribType_Color, -1), -1);

    // Corner 1 of the first face: v 0 0 0, vt 0.25 0.1, vn 0 0 1, read from the raw bytes.
    int v = mesh->indices(4)[0].x;
    // Eight floats are exactly one 32-byte vertex.
    F32 raw[8];
    std::memcpy(raw, mesh->vertex(v), sizeof(raw));
    EXPECT_EQ(raw[0], 0.0f);
    EXPECT_EQ(raw[5], 1.0f);                      // normal z at byte 20
    EXPECT_FLOAT_EQ(raw[6], 0.25f);               // u at byte 24
    // The file's v of 0.1 is stored flipped, as 1 - 0.1.
    EXPECT_FLOAT_EQ(raw[7], 0.9f);                // 1 - v at byte 28

    // One vertex per distinct (position, normal, texcoord) triple over all submeshes:
    // 1/1/1 2/2/1 5/3/1 3/3/1 4/4/1 1/1/2 2/2/2 3/3/2.
    EXPECT_EQ(mesh->numVertices(), 8);
    // The file's normal (0, 0, 2) arrives as a unit normal.
    expectNear(mesh->getNormal(mesh->indices(3)[0].x), Vec3f(0, 0, 1));
}

TEST_F(MeshImport, MissingNormalsAreComputedAreaWeightedAndUnit)
{
    // Two faces at vertex 1: a large one facing +z and a small one facing +x.
    std::string path = dir.write("nonormals.obj",
                                 "v 0 0 0\nv 4 0 0\nv 0 4 0\nv 0 0.1 0\nv 0 0 0.1\n"
                                 "vt 0 0\nvt 1 0\n"
                                 "f 1/1 2/2 3/1\n"
                                 "f 1 4 5\n");
    // Without mtllib every face falls into one default submesh, index 0.
    std::unique_ptr<MeshBase> mesh(importMesh(path));
    ASSERT_NE(mesh, nullptr) << getError();
    for (int i = 0; i < mesh->numVertices(); ++i)
        EXPECT_NEAR(mesh->getNormal(i).length(), 1.0f, 1e-5f) << i;
    // Faces with and without texture coordinates share position 1: one smooth normal.
    int corner0 = mesh->indices(0)[0][0], corner1 = mesh->indices(0)[1][0];
    expectNear(mesh->getNormal(corner0), mesh->getNormal(corner1));
    Vec3f n = mesh->getNormal(corner0);
    EXPECT_GT(n.z, 0.99f);                         // area 8 against area 0.005
    EXPECT_GT(n.x, 0.0f);
    // Position 2 belongs only to the +z face, so its normal is exactly +z.
    expectNear(mesh->getNormal(mesh->indices(0)[0][1]), Vec3f(0, 0, 1));
    // vt 2 is (1, 0); flipping v gives (1, 1).
    EXPECT_EQ(mesh->getTexCoord(mesh->indices(0)[0][1]), Vec2f(1, 1));
    // A corner with no vt gets (0, 0) as it stands. The flip does not turn it into (0, 1).
    EXPECT_EQ(mesh->getTexCoord(corner1), Vec2f(0, 0));   // no vt: zero
}

TEST_F(MeshImport, PolygonsBecomeFansAndTexturesResolveFromTheMtlFolder)
{
    dir.mkdir("sub");
    dir.mkdir("sub/tex");
    dir.png("sub/tex/wall.png");
    // The MTL lives in sub/ and writes its texture with a backslash. The expected ID shows that
    // the backslash is taken as a folder separator and that the path is resolved from the MTL's
    // folder, not the OBJ's.
    dir.write("sub/m.mtl", "newmtl wall\nmap_Kd tex\\wall.png\n");
    std::string path = dir.write("poly.obj",
                                 "mtllib sub/m.mtl\n"
                                 "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 1 2 0\nv 0 1 0\n"
                                 "usemtl wall\n"
                                 "f 1 2 3 4 5\n"
                                 "f -5 -4 -3\n"     // relative indices
                                 "l 1 2\n");        // lines are not faces
    std::unique_ptr<MeshBase> mesh(importMesh(path));
    ASSERT_NE(mesh, nullptr) << getError();
    EXPECT_EQ(getError(), nullptr) << getError();
    ASSERT_EQ(mesh->numSubmeshes(), 1);
    // The pentagon fans into 3 triangles and the relative face adds 1. The line element adds none.
    EXPECT_EQ(mesh->numTriangles(), 4);
    // The third fan triangle of corners 1..5 is (1, 4, 5), which is (0, 3, 4) counted from zero.
    EXPECT_EQ(mesh->indices(0)[2], Vec3i(0, 3, 4));
    // With five positions, -5 -4 -3 mean 1 2 3. Faces without vt or vn reuse the same vertices, so
    // the triangle is (0, 1, 2).
    EXPECT_EQ(mesh->indices(0)[3], Vec3i(0, 1, 2));
    EXPECT_TRUE(mesh->material(0).textures[0].exists());
    EXPECT_EQ(mesh->material(0).textures[0].getID(), dir.file("sub/tex/wall.png"));
}

// Faces of 256 corners and more, which no byte counts, among small ones and across groups:
// every face a fan around its first corner, the faces after them built from their own corners.
TEST_F(MeshImport, FacesOfManyCornersBecomeFansLikeSmallOnes)
{
    // first is the 1-based index of the face's first corner. The corners run consecutively from
    // it. relative writes them as negative indices. groupBefore is a g or o line written just
    // before the face.
    struct Face {
        S32 first, corners;
        bool relative;
        const char* groupBefore;
    };
    struct Case {
        const char* name;
        std::vector<Face> faces;
    } cases[] = {
        {"256_then_triangle", {{1, 256, false, nullptr}, {257, 3, false, nullptr}}},
        {"257_300_quad_600_in_groups",
         {{1, 257, false, "g a"}, {2, 300, true, nullptr}, {5, 4, false, "g b"}, {1, 600, false, "o c"},
          {598, 3, true, nullptr}}},
        {"exactly_512", {{3, 3, false, nullptr}, {1, 512, false, nullptr}, {2, 255, false, nullptr}}},
    };
    // Vertex i (0-based) sits at (i, i % 5, 1). Every x differs, so each expected corner can be
    // told apart by its position alone.
    const S32 vertices = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearError();
        std::string obj;
        for (S32 i = 0; i < vertices; ++i)
            obj += "v " + std::to_string(i) + " " + std::to_string(i % 5) + " 1\n";
        // A face of n corners adds n - 2 triangles: (first, first + k - 1, first + k) for k = 2 ..
        // n - 1.
        std::vector<Vec3f> expected;   // three corner positions a triangle
        for (const Face& f : c.faces) {
            if (f.groupBefore)
                obj += std::string(f.groupBefore) + "\n";
            obj += "f";
            for (S32 k = 0; k < f.corners; ++k) {
                S32 v = f.first + k;    // 1-based
                // A relative index counts back from the end: v - 601, so vertex 600 becomes -1 and
                // vertex 598 becomes -3.
                obj += " " + std::to_string(f.relative ? v - vertices - 1 : v);
            }
            obj += "\n";
            for (S32 k = 2; k < f.corners; ++k)
                for (S32 v : {f.first, f.first + k - 1, f.first + k})
                    expected.push_back(Vec3f((F32)(v - 1), (F32)((v - 1) % 5), 1.0f));
        }
        std::string path = dir.write("many.obj", obj);
        std::unique_ptr<MeshBase> mesh(importMesh(path));
        ASSERT_NE(mesh, nullptr) << getError();
        EXPECT_EQ(getError(), nullptr) << getError();
        // The g and o lines do not start new submeshes; every face stays in the one default
        // submesh.
        ASSERT_EQ(mesh->numSubmeshes(), 1);
        ASSERT_EQ((size_t)mesh->numTriangles() * 3, expected.size());
        const std::vector<Vec3i>& tris = mesh->indices(0);
        size_t wrong = 0;
        for (size_t t = 0; t < tris.size(); ++t)
            for (int k = 0; k < 3; ++k)
                wrong += mesh->getPosition(tris[t][k]) != expected[t * 3 + k];
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(MeshImport, DamagedOrMissingObjFilesGiveNullAndAPendingError)
{
    // A folder with an .obj name checks that opening a directory fails like a missing file.
    dir.mkdir("folder.obj");
    struct Case {
        const char* name;
        std::string path;
        const char* expect;
    } cases[] = {
        {"missing", dir.file("nothing.obj"), "Cannot open file"},
        {"directory", dir.file("folder.obj"), "Cannot"},
        {"pipe", dir.fifo("pipe.obj"), "not a regular file"},
        {"empty", dir.write("empty.obj", ""), "no faces"},
        {"vertices_only", dir.write("points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n"), "no faces"},
        {"binary", dir.write("binary.obj", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xff", 18)), "Cannot import"},
        {"vertex_out_of_range", dir.write("v.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"), "does not exist"},
        {"relative_out_of_range", dir.write("r.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -7\n"), "does not exist"},
        {"normal_out_of_range", dir.write("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//2\n"),
         "does not exist"},
        {"texcoord_out_of_range", dir.write("t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n"), "does not exist"},
        {"zero_index", dir.write("z.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"), "Cannot import"},
        {"not_finite", dir.write("inf.obj", "v 0 0 0\nv 1 0 0\nv 0 1e999 0\nf 1 2 3\n"), "vertex 3 holds a number that is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearError();
        // A raw pointer is used so that a mesh returned against expectation is still freed by the
        // delete below.
        MeshBase* mesh = importMesh(c.path);
        EXPECT_EQ(mesh, nullptr);
        delete mesh;
        ASSERT_NE(getError(), nullptr);
        EXPECT_NE(std::string(getError()).find(c.expect), std::string::npos) << getError();
        // Every message must also contain the path it was asked to import.
        EXPECT_NE(std::string(getError()).find(c.path), std::string::npos) << getError();

        // Imported early on a worker: the same null and the same words, here.
        std::string direct = getError();
        clearError();
        prefetchMesh(c.path);
        mesh = importMesh(c.path);
        EXPECT_EQ(mesh, nullptr);
        delete mesh;
        ASSERT_NE(getError(), nullptr);
        EXPECT_EQ(std::string(getError()), direct);
    }
}

TEST_F(MeshImport, AMissingMtlOrTextureStillGivesTheMeshAndNamesTheFile)
{
    struct Case {
        const char* name;
        const char* mtl;               // null: no MTL file written; "": a pipe in its place
        const char* missingFile;
    } cases[] = {
        {"missing_mtl", nullptr, "gone.mtl"},
        // An MTL file may name anything; a pipe must not hang the import.
        {"mtl_is_a_pipe", "", "gone.mtl"},
        {"missing_texture", "newmtl a\nmap_Kd absent.png\nnewmtl b\nmap_Kd absent.png\nmap_Ks shared.png\n",
         "absent.png"},
    };
    for (const Case& c : cases)
    for (bool prefetched : {false, true}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(prefetched ? "prefetched" : "direct");
        clearError();
        // The previous iteration's gone.mtl, whether a file or a pipe, is removed first so that it
        // cannot carry over into this case.
        unlink(dir.file("gone.mtl").c_str());
        // An empty mtl string stands for a pipe in place of the MTL, as the field's comment
        // states.
        if (c.mtl && !*c.mtl)
            dir.fifo("gone.mtl");
        else if (c.mtl)
            dir.write("gone.mtl", c.mtl);
        std::string path = dir.write("partial.obj",
                                     "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                     "usemtl a\nf 1 2 3\nusemtl b\nf 1 3 2\n");
        if (prefetched) {
            prefetchMesh(path);
            prefetchMesh(path);   // asked twice, imported once and taken once
        }
        std::unique_ptr<MeshBase> mesh(importMesh(path));
        ASSERT_NE(mesh, nullptr) << getError();
        EXPECT_EQ(mesh->numTriangles(), 2);
        ASSERT_NE(getError(), nullptr);
        // The pending error is only a warning here: the mesh is returned, and the message names
        // the full path of the file that could not be used.
        EXPECT_NE(std::string(getError()).find(dir.file(c.missingFile)), std::string::npos) << getError();
        if (!c.mtl || !*c.mtl) {
            // With no usable MTL, the usemtl names match no material.
            ASSERT_EQ(mesh->numSubmeshes(), 1);    // every face in the default submesh
        } else {
            ASSERT_EQ(mesh->numSubmeshes(), 2);
            // Both materials name absent.png for map_Kd, so slot 0 stays empty in both. b's map_Ks
            // still loads from the shared.png that SetUp wrote.
            EXPECT_FALSE(mesh->material(0).textures[0].exists());
            EXPECT_FALSE(mesh->material(1).textures[0].exists());
            EXPECT_TRUE(mesh->material(1).textures[MeshBase::TextureType_Specular].exists());
        }
    }
}

//------------------------------------------------------------------------

// Two triangles of one quad at z = 0 facing +z, and one triangle in another submesh.
MeshBase quadMesh()
{
    MeshBase m;
    // The vertices are sized before the setters index into them.
    m.resizeVertices(5);
    const Vec3f p[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 5; ++i) {
        m.setPosition(i, p[i]);
        m.setNormal(i, Vec3f(0, 0, 1));
        // u equals the vertex index, so each vertex's texture coordinate can be recognised after
        // copies and appends.
        m.setTexCoord(i, Vec2f((F32)i, 0.5f));
    }
    m.addSubmesh();
    m.mutableIndices(0) = {Vec3i(0, 1, 2), Vec3i(0, 2, 3)};
    // Submesh 1 is left without indices so that a zero-length range in the VBO is tested.
    m.addSubmesh();
    m.addSubmesh();
    m.mutableIndices(2) = {Vec3i(0, 1, 4)};
    return m;
}

TEST(MeshBaseOps, XformMovesPositionsAndKeepsNormalsUnitAndPerpendicular)
{
    struct Case {
        const char* name;
        Mat4f m;
    } cases[] = {
        {"translate_scale", Mat4f::translate(Vec3f(1, 2, 3)) * Mat4f::scale(Vec3f(2, 0.5f, 4))},
        {"rotate_shear", [] {
             // A rotation about (1,1,0), followed by overwriting entry (0,1) to add a shear.
             Mat4f r(Mat3f::rotation(Vec3f(1, 1, 0), 0.7f));
             r.get(0, 1) = 0.8f;
             return r;
         }()},
        {"mirror", Mat4f::scale(Vec3f(-1, 1, 1))},
        {"flatten", Mat4f::scale(Vec3f(1, 1, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBase m = quadMesh();
        // Vertex 4 gets a tilted normal so the inverse transpose has a visible effect on it.
        m.setNormal(4, Vec3f(1, 2, 3).normalized());
        MeshBase before = m;
        m.xform(c.m);
        for (int i = 0; i < m.numVertices(); ++i)
            expectNear(m.getPosition(i), c.m.transformPoint(before.getPosition(i)));
        for (int i = 0; i < m.numVertices(); ++i) {
            Vec3f n = m.getNormal(i);
            EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
            EXPECT_EQ(m.getTexCoord(i), before.getTexCoord(i));
        }
        // The quad's normal stays perpendicular to its transformed edges, and every normal
        // points along the inverse transpose (a mirror mirrors it).
        Vec3f e1 = m.getPosition(1) - m.getPosition(0), e2 = m.getPosition(3) - m.getPosition(0);
        // The flatten matrix has a zero z scale, so its 3x3 part has no inverse and the inverse
        // transpose cannot be computed.
        if (std::string(c.name) != "flatten") {
            EXPECT_NEAR(m.getNormal(0).dot(e1), 0.0f, 1e-5f);
            EXPECT_NEAR(m.getNormal(0).dot(e2), 0.0f, 1e-5f);
            // For the mirror diag(-1,1,1), the inverse transpose is the same matrix, so a normal's
            // x component flips.
            Mat3f it = c.m.getXYZ().inverted().transposed();
            for (int i = 0; i < m.numVertices(); ++i)
                expectNear(m.getNormal(i), (it * before.getNormal(i)).normalized());
        } else {
            // A singular matrix still leaves usable normals.
            expectNear(m.getNormal(0), Vec3f(0, 0, 1));
            expectNear(m.getNormal(4), Vec3f(0, 0, 1));
        }
    }
}

TEST(MeshBaseOps, VboHoldsVerticesThenEachSubmeshsIndices)
{
    MeshBase m = quadMesh();
    Buffer& vbo = m.getVBO();
    const std::vector<U8>& data = vbo.getData();
    // Five vertices of 32 bytes each.
    const S64 vertexBytes = 5 * 32;
    // After the 160 vertex bytes come three triangles of three 4-byte indices, 36 bytes in all.
    ASSERT_EQ((S64)data.size(), vertexBytes + 3 * 4 * 3);
    EXPECT_EQ(std::memcmp(data.data(), m.vertex(0), (size_t)vertexBytes), 0);

    struct Want {
        S64 ofs;
        int count;
    } want[] = {{vertexBytes, 6}, {vertexBytes + 24, 0}, {vertexBytes + 24, 3}};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(m.submesh(s).ofsInVBO, want[s].ofs);
        EXPECT_EQ(m.submesh(s).numIndices, want[s].count);
        for (int k = 0; k < want[s].count; ++k) {
            S32 idx;
            std::memcpy(&idx, data.data() + want[s].ofs + 4 * k, 4);
            // Index k of a submesh is corner k % 3 of triangle k / 3.
            EXPECT_EQ(idx, m.indices(s)[k / 3][k % 3]);
        }
    }
    // A change rebuilds it.
    m.mutableIndices(1).push_back(Vec3i(1, 2, 3));
    m.getVBO();
    EXPECT_EQ(m.submesh(1).numIndices, 3);
    EXPECT_EQ(m.submesh(2).ofsInVBO, vertexBytes + 36);
}

TEST(MeshBaseOps, AppendConvertsLayoutsAndOffsetsIndices)
{
    // Positions only, so each vertex is three floats: 12 bytes.
    MeshBase bare(false, false, false);
    EXPECT_EQ(bare.vertexStride(), 12);
    bare.resizeVertices(3);
    for (int i = 0; i < 3; ++i)
        bare.setPosition(i, Vec3f((F32)i, 1, 2));
    bare.addSubmesh();
    bare.mutableIndices(0) = {Vec3i(0, 1, 2)};
    bare.material(0).name = "bare";

    MeshBase m = quadMesh();
    m.append(bare);
    ASSERT_EQ(m.numVertices(), 8);
    ASSERT_EQ(m.numSubmeshes(), 4);
    // Appended indices are shifted by the 5 vertices already present.
    EXPECT_EQ(m.indices(3)[0], Vec3i(5, 6, 7));
    EXPECT_EQ(m.material(3).name, "bare");
    EXPECT_EQ(m.getPosition(7), Vec3f(2, 1, 2));
    // Attributes the appended mesh lacks arrive as zeros.
    EXPECT_EQ(m.getNormal(7), Vec3f());
    EXPECT_EQ(m.getTexCoord(7), Vec2f());

    MeshBase coloured(true, true, true);
    // 48 bytes is 12 floats: 3 of position, 3 of normal, 4 of colour and 2 of texture coordinate.
    // The texture coordinate comes after the other 10, at byte 40.
    EXPECT_EQ(coloured.vertexStride(), 48);
    EXPECT_EQ(coloured.attrib(coloured.findAttrib(MeshBase::AttribType_TexCoord)).offset, 40);
    coloured.append(quadMesh());
    // quadMesh has no colour, so the appended vertices get opaque white rather than zero.
    EXPECT_EQ(coloured.getColor(2), Vec4f(1, 1, 1, 1));
    EXPECT_EQ(coloured.getTexCoord(2), Vec2f(2, 0.5f));
    // 2 + 0 + 1: the empty submesh contributes no triangles.
    EXPECT_EQ(coloured.numTriangles(), 3);

    // Normals for a mesh that had none: the attribute appears, unit and facing +z.
    bare.recomputeNormals();
    ASSERT_NE(bare.findAttrib(MeshBase::AttribType_Normal), -1);
    EXPECT_EQ(bare.getPosition(2), Vec3f(2, 1, 2));
    EXPECT_EQ(bare.material(0).name, "bare");
    // Collinear corners: zero area, so a zero normal rather than NaN.
    EXPECT_EQ(bare.getNormal(0), Vec3f());

    Vec3f lo, hi;
    // The box spans the quad's (0,0,0) and (0,0,1) and bare's (2,1,2).
    m.getBBox(lo, hi);
    EXPECT_EQ(lo, Vec3f(0, 0, 0));
    EXPECT_EQ(hi, Vec3f(2, 1, 2));
    MeshBase empty;
    // With no vertices, both corners come back as zero vectors.
    empty.getBBox(lo, hi);
    EXPECT_EQ(lo, Vec3f());
    EXPECT_EQ(hi, Vec3f());
}

//------------------------------------------------------------------------

class MeshGL : public vtest::GLTest {
protected:
    void SetUp() override
    {
        NEED_DISPLAY();
        openWindow();
        // Errors are cleared after the window opens, so the glGetError checks at the end of each
        // test see only what the test itself caused.
        clearErrors();
    }
};

TEST_F(MeshGL, MaterialsOnOneImageShareOneGLTexture)
{
    TempDir dir;
    dir.png("shared.png", Vec2i(8, 4));
    dir.write("two.mtl", "newmtl a\nmap_Kd shared.png\nnewmtl b\nmap_Kd shared.png\nnewmtl c\n");
    std::string path = dir.write("two.obj", "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                            "usemtl a\nf 1 2 3\nusemtl b\nf 1 3 2\n");
    std::unique_ptr<MeshBase> mesh(importMesh(path));
    ASSERT_NE(mesh, nullptr) << getError();
    // Materials a and b both use shared.png, so they must resolve to the same GL texture name.
    GLuint a = mesh->material(0).textures[0].getGLTexture(11, true);
    GLuint b = mesh->material(1).textures[0].getGLTexture(11, true);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    // Material c names no map, so its slot is an empty Texture that yields GL name 0.
    EXPECT_EQ(mesh->material(2).textures[0].getGLTexture(11, true), 0u);
    EXPECT_TRUE(mesh->material(2).textures[0] == Texture());
    EXPECT_EQ(mesh->indices(2).size(), 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // A copy of the mesh shares the texture too.
    MeshBase copy = *mesh;
    // A copy of the mesh keeps its materials' Texture objects, so no second upload of the image
    // takes place.
    EXPECT_EQ(copy.material(1).textures[0].getGLTexture(11, true), a);
}

TEST_F(MeshGL, CopiesGetTheirOwnBufferAndLeaveTheOriginalsAlone)
{
    MeshBase m = quadMesh();
    GLuint original = m.getVBO().getGLBuffer();
    ASSERT_NE(original, 0u);
    GLint size = 0;
    // The named (DSA) query reads the buffer's size without binding it.
    glGetNamedBufferParameteriv(original, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, (GLint)m.getVBO().getData().size());
    {
        MeshBase copy = m;
        GLuint mine = copy.getVBO().getGLBuffer();
        EXPECT_NE(mine, 0u);
        EXPECT_NE(mine, original);
        MeshBase assigned;
        assigned = m;
        // Copy assignment also gives the target a buffer of its own.
        EXPECT_NE(assigned.getVBO().getGLBuffer(), original);
    }
    // Leaving the block destroys both copies; the original name must still be a live buffer.
    EXPECT_TRUE(glIsBuffer(original));            // the copies deleted only their own
    EXPECT_EQ(m.getVBO().getGLBuffer(), original); // no re-upload, same name
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(MeshGL, SetGLAttribPointsLocationsIntoTheVbo)
{
    MeshBase m = quadMesh();
    GLuint vao = 0, other = 0;
    // A vertex array object is bound to hold the attribute state. Another buffer is bound to
    // GL_ARRAY_BUFFER to check, at the end, that setGLAttrib leaves that binding as it found it.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);

    struct Case {
        MeshBase::AttribType type;
        S32 loc;
        GLint size;
        GLintptr offset;
    } cases[] = {{MeshBase::AttribType_Position, 0, 3, 0},
                 {MeshBase::AttribType_Normal, 3, 3, 12},
                 {MeshBase::AttribType_TexCoord, 5, 2, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loc);
        m.setGLAttrib(gl, m.findAttrib(c.type), c.loc);
        GLint buffer = 0, size = 0, stride = 0, enabled = 0, type = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv((GLuint)c.loc, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribiv((GLuint)c.loc, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv((GLuint)c.loc, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv((GLuint)c.loc, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv((GLuint)c.loc, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribPointerv((GLuint)c.loc, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ((GLuint)buffer, m.getVBO().getGLBuffer());
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(stride, 32);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(type, GL_FLOAT);
        // For a buffer-backed attribute, the pointer value is the byte offset into the VBO: 0, 12
        // and 24, matching the layout tested above.
        EXPECT_EQ((GLintptr)pointer, c.offset);
    }
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ((GLuint)bound, other);

    // Absent attributes and locations are ignored without a GL error.
    m.setGLAttrib(gl, m.findAttrib(MeshBase::AttribType_Color), 1);
    m.setGLAttrib(gl, 0, -1);
    GLint enabled = 1;
    // Location 1 was never used by the cases above, so it must still be disabled.
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // The index part of the buffer draws: every submesh at its recorded offset.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.getVBO().getGLBuffer());
    for (int s = 0; s < m.numSubmeshes(); ++s)
        glDrawElements(GL_TRIANGLES, m.submesh(s).numIndices, GL_UNSIGNED_INT,
                       (const void*)(size_t)m.submesh(s).ofsInVBO);
    // glFinish waits until the draws have run before the error is read.
    glFinish();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    glBindVertexArray(0);
}

} // namespace
