// Mesh drawing with materials: one draw per submesh with its own uniforms and textures,
// constant attributes for what a mesh lacks, geometry-only and patch draws.
#include "platform/GLContext.hpp"
#include "platform/Mesh.hpp"
#include "platform/Window.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include <gtest/gtest.h>
#include <vector>

using namespace FW;

namespace {

// Size of every render target and of the viewport. With kW = 16 the quad over clip x in [-1, 0]
// covers pixel columns 0 to 7, so column 2 reads the left quad and column 12 the right one.
const int kW = 16, kH = 8;

// Everything one draw saw: its arguments and the state the program reads.
struct DrawRecord {
    GLenum mode = 0;
    GLsizei count = 0;
    uintptr_t offset = 0;
    F32 diffuse[4] = {};
    F32 specular[3] = {};
    F32 gloss = 0;
    // The flags start at -1, so a uniform the program lacks stays apart from one the drawing code
    // set to 0.
    GLint useDiffuse = -1, useNormal = -1, useSpecular = -1;
    // Name of the 2D texture bound on units 0, 1 and 2 at the draw. The tests read these as the
    // diffuse, normal and specular samplers, in that order.
    GLint texture[3] = {-1, -1, -1};
    // Patch size in effect at the draw. Only the patch test checks it, and it expects 3.
    GLint patchVertices = 0;
};

// Driver entry point saved by SetUp. The recorder forwards every call to it, so recorded draws
// still render and the pixel checks see their output.
PFNGLDRAWELEMENTSPROC s_realDrawElements = nullptr;
// Records in call order, one per glDrawElements. SetUp clears it, and a test clears it again
// before drawing a second mesh.
std::vector<DrawRecord> s_draws;
// Program whose uniforms the recorder reads. Each test must set it to the handle of the program it
// draws with before drawing, or the queries read another program.
GLuint s_program = 0;

// Takes the place of glDrawElements once SetUp swaps the epoxy pointer. It snapshots the arguments
// and the state the shaders read, then calls the real function. The uniforms are read before the
// draw, so they show what the drawing code set for this submesh.
void GLAPIENTRY recordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    DrawRecord r;
    r.mode = mode;
    r.count = count;
    r.offset = (uintptr_t)indices;
    GLint loc;
    // A location of -1 means the program has no such active uniform, and the field then keeps its
    // default.
    if ((loc = glGetUniformLocation(s_program, "diffuseUniform")) >= 0)
        glGetUniformfv(s_program, loc, r.diffuse);
    if ((loc = glGetUniformLocation(s_program, "specularUniform")) >= 0)
        glGetUniformfv(s_program, loc, r.specular);
    if ((loc = glGetUniformLocation(s_program, "glossiness")) >= 0)
        glGetUniformfv(s_program, loc, &r.gloss);
    if ((loc = glGetUniformLocation(s_program, "useDiffuseTexture")) >= 0)
        glGetUniformiv(s_program, loc, &r.useDiffuse);
    if ((loc = glGetUniformLocation(s_program, "useNormalMap")) >= 0)
        glGetUniformiv(s_program, loc, &r.useNormal);
    if ((loc = glGetUniformLocation(s_program, "useSpecularMap")) >= 0)
        glGetUniformiv(s_program, loc, &r.useSpecular);
    // The probe below switches texture units. The unit active before it is restored afterwards, so
    // the tests' GL_ACTIVE_TEXTURE checks see what the drawing code left, not the recorder.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int u = 0; u < 3; ++u) {
        glActiveTexture(GL_TEXTURE0 + u);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &r.texture[u]);
    }
    glActiveTexture((GLenum)active);
    glGetIntegerv(GL_PATCH_VERTICES, &r.patchVertices);
    s_draws.push_back(r);
    // Forwarded last, after the snapshot, with the original arguments.
    s_realDrawElements(mode, count, type, indices);
}

// Passes normal, colour and texture coordinate through unchanged, so each can be read back from a
// render target. The attribute names are the ones the drawing code must find.
const char* kVertex = R"(
in vec3 positionAttrib;
in vec3 normalAttrib;
in vec4 vcolorAttrib;
in vec2 texCoordAttrib;
out vec3 vNormal;
out vec4 vColor;
out vec2 vTex;
void main()
{
    vNormal = normalAttrib;
    vColor = vcolorAttrib;
    vTex = texCoordAttrib;
    gl_Position = vec4(positionAttrib, 1.0);
}
)";

// Diffuse is scaled by the sum of all three samplers only when useDiffuseTexture is 1. The normal
// target packs the flags as useDiffuseTexture + 2 useNormalMap + 4 useSpecularMap in w. For
// example, diffuse and specular maps on with the normal map off gives w = 1 + 0 + 4 = 5.
const char* kFragment = R"(
in vec3 vNormal;
in vec4 vColor;
in vec2 vTex;
uniform vec4 diffuseUniform;
uniform vec3 specularUniform;
uniform float glossiness;
uniform int useDiffuseTexture;
uniform int useNormalMap;
uniform int useSpecularMap;
uniform sampler2D diffuseSampler;
uniform sampler2D normalSampler;
uniform sampler2D specularSampler;
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outSpecular;
layout(location = 2) out vec4 outNormal;
layout(location = 3) out vec4 outAttribs;
void main()
{
    vec4 tex = texture(diffuseSampler, vTex) + texture(normalSampler, vTex) + texture(specularSampler, vTex);
    outDiffuse = useDiffuseTexture == 1 ? diffuseUniform * tex : diffuseUniform;
    outSpecular = vec4(specularUniform, glossiness);
    outNormal = vec4(vNormal, float(useDiffuseTexture + 2 * useNormalMap + 4 * useSpecularMap));
    outAttribs = vec4(vTex, vColor.x + vColor.y + vColor.z, vColor.w);
}
)";

// Patches of three vertices passed straight through.
const char* kTessControl = R"(
layout(vertices = 3) out;
in vec3 vNormal[];
in vec4 vColor[];
in vec2 vTex[];
out vec3 tNormal[];
out vec4 tColor[];
out vec2 tTex[];
void main()
{
    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
    tNormal[gl_InvocationID] = vNormal[gl_InvocationID];
    tColor[gl_InvocationID] = vColor[gl_InvocationID];
    tTex[gl_InvocationID] = vTex[gl_InvocationID];
    gl_TessLevelOuter[0] = 1.0;
    gl_TessLevelOuter[1] = 1.0;
    gl_TessLevelOuter[2] = 1.0;
    gl_TessLevelInner[0] = 1.0;
}
)";

// Interpolates position and the three varyings with the tessellation coordinate. With every level
// at 1, each patch comes out as one triangle with its own corners.
const char* kTessEval = R"(
layout(triangles) in;
in vec3 tNormal[];
in vec4 tColor[];
in vec2 tTex[];
out vec3 vNormal;
out vec4 vColor;
out vec2 vTex;
void main()
{
    vec3 b = gl_TessCoord;
    gl_Position = b.x * gl_in[0].gl_Position + b.y * gl_in[1].gl_Position + b.z * gl_in[2].gl_Position;
    vNormal = b.x * tNormal[0] + b.y * tNormal[1] + b.z * tNormal[2];
    vColor = b.x * tColor[0] + b.y * tColor[1] + b.z * tColor[2];
    vTex = b.x * tTex[0] + b.y * tTex[1] + b.z * tTex[2];
}
)";

// A quad over x in [x0, x1] of clip space as four vertices from base, two triangles.
void addQuad(MeshBase& m, int base, F32 x0, F32 x1, int submesh, bool normals, bool texCoords)
{
    // Corners run counter-clockwise from the bottom left: (x0,-1), (x1,-1), (x1,1), (x0,1).
    // Triangles (base, base+1, base+2) and (base, base+2, base+3) then cover the quad.
    const F32 xs[4] = {x0, x1, x1, x0}, ys[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        m.setPosition(base + i, Vec3f(xs[i], ys[i], 0));
        // A constant normal and texture coordinate give every fragment of the quad the same
        // values, so one pixel per half is enough. The coordinate 0.5 lands inside the 1 by 1
        // textures.
        if (normals)
            m.setNormal(base + i, Vec3f(0.25f, 0.5f, 0.75f));
        if (texCoords)
            m.setTexCoord(base + i, Vec2f(0.5f, 0.5f));
    }
    // The submesh must already exist and vertices base to base + 3 must already be sized; this
    // only writes them and appends index triples.
    std::vector<Vec3i>& idx = m.mutableIndices(submesh);
    idx.push_back(Vec3i(base, base + 1, base + 2));
    idx.push_back(Vec3i(base, base + 2, base + 3));
}

// One opaque texel of one colour, so sampling anywhere returns (r, g, b, 1) scaled to [0, 1]. That
// is the value the right-half diffuse expectation adds up.
Texture solidTexture(U8 r, U8 g, U8 b, const char* id)
{
    Image* img = new Image(Vec2i(1, 1), ImageFormat_R8G8B8A8);
    U8* p = img->getMutablePtr();
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
    return Texture(img, id);
}

// One window and GL context serve the whole suite. Each test gets its own vertex array, a
// framebuffer of four float targets, and the recorder hook.
class MeshDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_window = new Window();
        s_gl = s_window->getGL();
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_gl, nullptr);
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        // GL_RGBA32F keeps negative values and values above 1 unclamped, such as glossiness 77,
        // the flag sum 5 or the colour sum 3.
        glGenTextures(4, m_targets);
        GLenum bufs[4];
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_targets[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kW, kH, 0, GL_RGBA, GL_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, m_targets[i], 0);
            bufs[i] = GL_COLOR_ATTACHMENT0 + i;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // Attachments 0 to 3 receive the fragment outputs at locations 0 to 3, in that order.
        glDrawBuffers(4, bufs);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
        glViewport(0, 0, kW, kH);
        glDisable(GL_DEPTH_TEST);
        // Clearing to -1 keeps an untouched pixel from passing for the zero normal or zero texture
        // coordinate that some checks expect.
        glClearColor(-1, -1, -1, -1);
        glClear(GL_COLOR_BUFFER_BIT);

        // Resolve the entry point once, then route draws through the recorder.
        glDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_INT, nullptr);
        // Taken after the dummy call above, so the saved pointer is the resolved entry point the
        // recorder forwards to.
        s_realDrawElements = epoxy_glDrawElements;
        epoxy_glDrawElements = recordDrawElements;
        s_draws.clear();
    }

    void TearDown() override
    {
        // Restored before the GL objects are deleted, so code after the test calls the driver
        // directly again.
        epoxy_glDrawElements = s_realDrawElements;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteTextures(4, m_targets);
        glDeleteVertexArrays(1, &m_vao);
        GLContext::checkErrors();
    }

    // Reads one RGBA float pixel from colour attachment target; y counts from the bottom row.
    Vec4f pixel(int target, int x, int y)
    {
        glReadBuffer(GL_COLOR_ATTACHMENT0 + target);
        Vec4f v;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, v.getPtr());
        return v;
    }

    // Two quads: left half submesh 0 (plain red material), right half submesh 1 (textured,
    // own colours), and an empty submesh 2.
    MeshBase* twoMaterialMesh()
    {
        // Eight vertices for two quads. The caller owns the returned mesh and deletes it.
        MeshBase* m = new MeshBase(true, false, true);
        m->resizeVertices(8);
        m->addSubmesh();
        m->addSubmesh();
        // Submesh 2 gets no triangles, to check that an empty submesh still gets a draw of count
        // 0.
        m->addSubmesh();
        addQuad(*m, 0, -1, 0, 0, true, true);
        addQuad(*m, 4, 0, 1, 1, true, true);
        MeshBase::Material& a = m->material(0);
        a.diffuse = Vec4f(1, 0, 0, 1);
        a.glossiness = 10;                         // specular stays the default (0.5, 0.5, 0.5)
        MeshBase::Material& b = m->material(1);
        b.diffuse = Vec4f(0, 0.5f, 1, 0.75f);
        b.specular = Vec3f(1, 0.2f, 0.4f);
        b.glossiness = 77;
        // The normal-map slot stays empty, so unit 1 is expected to hold texture 0 and
        // useNormalMap to be 0. The flag sum for this material is then 1 + 4 = 5.
        b.textures[MeshBase::TextureType_Diffuse] = solidTexture(0, 255, 0, "green");
        b.textures[MeshBase::TextureType_Specular] = solidTexture(0, 0, 255, "blue");
        return m;
    }

    static Window* s_window;
    static GLContext* s_gl;
    GLuint m_vao = 0, m_fbo = 0, m_targets[4] = {};
};

Window* MeshDrawingTest::s_window = nullptr;
GLContext* MeshDrawingTest::s_gl = nullptr;

// Checks all four components against an absolute tolerance of 1e-3, naming the check and the
// component on failure.
void expectPixel(const Vec4f& got, const Vec4f& want, const char* what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], 1e-3f) << what << " component " << c;
}

} // namespace

TEST_F(MeshDrawingTest, OneDrawPerSubmeshWithItsMaterialThenConstantNormal)
{
    GLContext::Program* prog = new GLContext::Program(kVertex, kFragment);
    s_gl->setProgram("test_mesh_materials", prog);
    prog->use();
    // Must be set before drawing, because the recorder queries the uniforms of s_program.
    s_program = prog->getHandle();

    MeshBase* mesh = twoMaterialMesh();
    drawMeshWithMaterials(s_gl, mesh, prog);
    GLContext::checkErrors();

    ASSERT_EQ(s_draws.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(s_draws[s].mode, (GLenum)GL_TRIANGLES);
        // Count and offset come straight from each submesh's index range in the mesh's buffer, so
        // submesh 1 starts after submesh 0.
        EXPECT_EQ(s_draws[s].count, mesh->submesh(s).numIndices);
        EXPECT_EQ(s_draws[s].offset, (uintptr_t)mesh->submesh(s).ofsInVBO);
    }
    EXPECT_EQ(s_draws[0].count, 6);
    EXPECT_EQ(s_draws[1].count, 6);
    EXPECT_EQ(s_draws[2].count, 0);   // an empty submesh still gets its draw
    EXPECT_GT(s_draws[1].offset, s_draws[0].offset);

    const DrawRecord& a = s_draws[0];
    EXPECT_FLOAT_EQ(a.diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(a.diffuse[3], 1.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(a.specular[c], 0.25f);   // the default 0.5, halved
    EXPECT_FLOAT_EQ(a.gloss, 10.0f);
    EXPECT_EQ(a.useDiffuse, 0);
    EXPECT_EQ(a.useNormal, 0);
    EXPECT_EQ(a.useSpecular, 0);
    for (int u = 0; u < 3; ++u)
        EXPECT_EQ(a.texture[u], 0) << "unit " << u;

    const DrawRecord& b = s_draws[1];
    EXPECT_FLOAT_EQ(b.diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(b.diffuse[2], 1.0f);
    EXPECT_FLOAT_EQ(b.diffuse[3], 0.75f);
    // Material 1's specular (1, 0.2, 0.4) is halved the same way, giving (0.5, 0.1, 0.2).
    EXPECT_FLOAT_EQ(b.specular[0], 0.5f);
    EXPECT_FLOAT_EQ(b.specular[1], 0.1f);
    EXPECT_FLOAT_EQ(b.specular[2], 0.2f);
    EXPECT_FLOAT_EQ(b.gloss, 77.0f);
    EXPECT_EQ(b.useDiffuse, 1);
    EXPECT_EQ(b.useNormal, 0);
    EXPECT_EQ(b.useSpecular, 1);
    // Units hold the material's own GL textures, with unit 1 empty because no normal map was set.
    EXPECT_EQ(b.texture[0], (GLint)mesh->material(1).textures[MeshBase::TextureType_Diffuse].getGLTexture());
    EXPECT_EQ(b.texture[1], 0);
    EXPECT_EQ(b.texture[2], (GLint)mesh->material(1).textures[MeshBase::TextureType_Specular].getGLTexture());

    // Samplers on units 0, 1, 2; the draw leaves unit 2 active.
    GLint v = -1;
    // Sampler uniforms hold unit numbers; the diffuse sampler keeps unit 0.
    glGetUniformiv(s_program, prog->getUniformLoc("specularSampler"), &v);
    EXPECT_EQ(v, 2);
    glGetUniformiv(s_program, prog->getUniformLoc("normalSampler"), &v);
    EXPECT_EQ(v, 1);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, (GLint)GL_TEXTURE2);

    // Pixels: left half is material 0, right half material 1 with its textures.
    expectPixel(pixel(0, 2, 4), Vec4f(1, 0, 0, 1), "left diffuse");
    // Left half: no diffuse texture, so outDiffuse is diffuseUniform alone. Specular is 0.25 per
    // channel with glossiness 10 in w, and every flag is 0.
    expectPixel(pixel(1, 2, 4), Vec4f(0.25f, 0.25f, 0.25f, 10), "left specular");
    expectPixel(pixel(2, 2, 4), Vec4f(0.25f, 0.5f, 0.75f, 0), "left normal and flags");
    // Right: diffuse x (green + black + blue) = (0, 0.5, 1, 0.75) x (0, 1, 1, 3).
    expectPixel(pixel(0, 12, 4), Vec4f(0, 0.5f, 1, 2.25f), "right diffuse");
    // Specular ignores the textures: it is the halved uniform plus glossiness 77.
    expectPixel(pixel(1, 12, 4), Vec4f(0.5f, 0.1f, 0.2f, 77), "right specular");
    // The normal is the constant vertex normal of addQuad; w = 5 because the diffuse and specular
    // maps are on and the normal map is off.
    expectPixel(pixel(2, 12, 4), Vec4f(0.25f, 0.5f, 0.75f, 5), "right normal and flags");
    // No colour attribute in an imported mesh: the constant (1, 1, 1, 1).
    expectPixel(pixel(3, 12, 4), Vec4f(0.5f, 0.5f, 3, 1), "right attributes");

    // Now a mesh without normals or texture coordinates over the whole target. The normal
    // array of the first mesh is still enabled at that location; the constant must win.
    MeshBase* bare = new MeshBase(false, false, false);
    bare->resizeVertices(4);
    bare->addSubmesh();
    addQuad(*bare, 0, -1, 1, 0, false, false);
    s_draws.clear();
    // Same program, so the previous mesh's material uniforms and attribute state are still in
    // place when this draw starts.
    drawMeshWithMaterials(s_gl, bare, prog);
    GLContext::checkErrors();
    ASSERT_EQ(s_draws.size(), 1u);
    // One quad now spans clip x -1 to 1, so both sample columns come from the same draw.
    for (int x : {2, 12}) {
        Vec4f n = pixel(2, x, 4);
        // The missing normal reads as a constant zero; the clear value -1 would fail here.
        EXPECT_NEAR(n.x, 0.0f, 1e-6f) << "x " << x;
        EXPECT_NEAR(n.y, 0.0f, 1e-6f);
        EXPECT_NEAR(n.z, 0.0f, 1e-6f);
        // Constant texture coordinate (0, 0) and colour (1, 1, 1, 1) give (u, v, r + g + b, a) =
        // (0, 0, 3, 1).
        expectPixel(pixel(3, x, 4), Vec4f(0, 0, 3, 1), "constant texcoord and colour");
        // The bare mesh's one submesh keeps its default material, whose diffuse these pixels show.
        expectPixel(pixel(0, x, 4), Vec4f(0.75f, 0.75f, 0.75f, 1), "default diffuse");
    }
    GLint enabled = 1;
    // The normal array enabled for the first mesh must be off now, or the attribute would read
    // that array instead of the constant.
    glGetVertexAttribiv((GLuint)prog->getAttribLoc("normalAttrib"), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);

    delete bare;
    delete mesh;
}

TEST_F(MeshDrawingTest, GeometryDrawTouchesNoMaterialState)
{
    GLContext::Program* prog = new GLContext::Program(kVertex, kFragment);
    s_gl->setProgram("test_mesh_geometry", prog);
    prog->use();
    s_program = prog->getHandle();
    // Uniforms and the active unit are set beforehand; the geometry draw is expected to leave all
    // three as they are.
    glUniform1f(prog->getUniformLoc("glossiness"), 3.0f);
    glUniform1i(prog->getUniformLoc("useDiffuseTexture"), 0);
    glActiveTexture(GL_TEXTURE5);

    MeshBase* mesh = twoMaterialMesh();
    drawMeshGeometry(s_gl, mesh, prog);
    GLContext::checkErrors();

    ASSERT_EQ(s_draws.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(s_draws[s].mode, (GLenum)GL_TRIANGLES);
        EXPECT_EQ(s_draws[s].count, mesh->submesh(s).numIndices);
        // Every submesh, the empty one included, sees the uniforms set above, not its material's.
        EXPECT_FLOAT_EQ(s_draws[s].gloss, 3.0f);
        EXPECT_EQ(s_draws[s].useDiffuse, 0);
    }
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, (GLint)GL_TEXTURE5);
    glActiveTexture(GL_TEXTURE0);
    // w is 0 because useDiffuseTexture was set to 0 and the other flag uniforms were never set.
    // The normal still reaches the target through the geometry draw.
    expectPixel(pixel(2, 12, 4), Vec4f(0.25f, 0.5f, 0.75f, 0), "normal through the geometry draw");
    delete mesh;
}

TEST_F(MeshDrawingTest, PatchDrawsOneTrianglePerPatch)
{
    // Four stages: vertex, tessellation control, tessellation evaluation and fragment.
    GLContext::Program* prog = new GLContext::Program(kVertex, kTessControl, kTessEval, kFragment);
    s_gl->setProgram("test_mesh_patches", prog);
    prog->use();
    s_program = prog->getHandle();

    MeshBase* mesh = twoMaterialMesh();
    GLuint query = 0;
    glGenQueries(1, &query);
    // Counts the primitives produced across all three submesh draws together.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    // The last argument is the patch size the recorder reads back as GL_PATCH_VERTICES.
    drawMeshPatches(s_gl, mesh, prog, 3);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLContext::checkErrors();
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);

    ASSERT_EQ(s_draws.size(), 3u);
    for (const DrawRecord& r : s_draws) {
        EXPECT_EQ(r.mode, (GLenum)GL_PATCHES);
        EXPECT_EQ(r.patchVertices, 3);
    }
    // Material uniforms are still set per submesh on the patch path.
    EXPECT_FLOAT_EQ(s_draws[1].gloss, 77.0f);
    EXPECT_EQ(primitives, 4u);   // four triangles, tessellation level 1
    expectPixel(pixel(0, 2, 4), Vec4f(1, 0, 0, 1), "left diffuse through patches");
    // Pixels show that the pass-through stages hand the varyings to the fragment stage unchanged.
    expectPixel(pixel(1, 12, 4), Vec4f(0.5f, 0.1f, 0.2f, 77), "right specular through patches");
    delete mesh;
}
