// The frame pipeline's shaders: every program of the pipeline builds from the real
// shaders/, the shared includes build alone and in every order in every kind of stage,
// every include of shaders/common/ builds in the stages it serves, and every uniform the
// code sends exists in its program with the type the code sends.
#include "platform/CameraControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Image.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/MultiLevelBloom.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/TexturePool.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace FW;

namespace {

// Fixture shared by the tests below: each test gets a temporary directory, a 64x36 window and the
// texture pool. Only the uniform test moves the working directory, through cwd.
class PipelineShaders : public vtest::GLTest {
protected:
    void SetUp() override
    {
        // Stops the test before any GL work when the temporary directory has no path.
        ASSERT_FALSE(dir.path.empty());
        openWindow(Vec2i(64, 36));
        openTexturePool();
    }
    void TearDown() override
    {
        // The log pointer is cleared here as well, so a test that stops early never leaves the
        // uniform log aimed at a vector local to its body.
        setUniformLog(nullptr);
        closeWindow();
        // Releases the ScopedCwd if the test made one; for the other tests cwd is empty and this
        // does nothing.
        cwd.reset();
    }
    // Returns the path of the written file, which is what the loaders are given in the ShaderFiles
    // lists.
    std::string write(const std::string& name, const std::string& text) { return dir.write(name, text); }
    // Reads GL_LINK_STATUS from the program object itself, so a program that was created but
    // failed to link counts as a failure. p must not be null.
    static bool linked(GLContext::Program* p)
    {
        GLint ok = 0;
        glGetProgramiv(p->getHandle(), GL_LINK_STATUS, &ok);
        return ok == GL_TRUE;
    }

    // Fresh per test; the uniform test links the real shaders/ into it and makes it the working
    // directory.
    vtest::TempDir dir{"shaders"};
    std::unique_ptr<vtest::ScopedCwd> cwd;
};

// Paths are relative, as the loaders receive them. Display is also skipped by the coverage check
// of shaders/common/, since it is no include.
const std::string Decl = "shaders/raymarch/decl.glsl";
const std::string Noise = "shaders/raymarch/noise.glsl";
const std::string HgSdf = "shaders/raymarch/hg_sdf.glsl";
const std::string Knobs = "shaders/raymarch/knobs.glsl";
const std::string Quad = "shaders/raymarch/quad.vertex";
const std::string Display = "shaders/common/display_vertex.glsl";

TEST_F(PipelineShaders, EveryProgramOfThePipelineBuildsFromTheRealFiles)
{
    // Each list is handed to the loader in the order written, so the files before the last act as
    // includes for it.
    struct Case { const char* name; ShaderFiles vertex, fragment; };
    const Case cases[] = {
        {"gaus_blur_1_pass", {Quad}, {"shaders/postprocess/fast_gaussian.glsl"}},
        {"new_bloom_brightpass", {Display}, {"shaders/postprocess/brightpass.glsl"}},
        {"new_bloom_combine", {Display}, {"shaders/postprocess/bloom_combine.glsl"}},
        {"tonemapper", {Quad}, {"shaders/postprocess/tonemapper.glsl"}},
        // The bright pass as the third file behind the shared includes, behind the other
        // vertex shader.
        {"bright_pass_filter", {Quad}, {Decl, Knobs, "shaders/postprocess/brightpass.glsl"}},
    };
    for (const Case& c : cases) {
        // Programs are named so that later lines can fetch them again through gl->getProgram.
        GLContext::Program* p = loadProgram(gl, c.vertex, c.fragment, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_TRUE(linked(p)) << c.name;
        // glGetFragDataLocation returns -1 for a name that is not an output of the program, so any
        // one of the four names at a non-negative location passes. Comparing with true keeps the
        // program name in the failure message.
        EXPECT_EQ(glGetFragDataLocation(p->getHandle(), "brightColor") >= 0 ||
                      glGetFragDataLocation(p->getHandle(), "bloomColor") >= 0 ||
                      glGetFragDataLocation(p->getHandle(), "blurred") >= 0 ||
                      glGetFragDataLocation(p->getHandle(), "fragColor") >= 0,
                  true)
            << c.name;
    }
    // The context's recorded error must still be empty after all five loads.
    EXPECT_EQ(getError(), nullptr);
    // Full-screen inputs: client arrays by name behind quad.vertex, attribute 0 behind
    // display_vertex.glsl.
    for (const char* name : {"gaus_blur_1_pass", "tonemapper", "bright_pass_filter"}) {
        // Behind quad.vertex the attribute locations are not fixed, so only being active
        // (non-negative) is required.
        EXPECT_GE(gl->getProgram(name)->getAttribLoc("posAttrib"), 0) << name;
        EXPECT_GE(gl->getProgram(name)->getAttribLoc("texAttrib"), 0) << name;
    }
    // Behind display_vertex.glsl the position must sit exactly at location 0.
    for (const char* name : {"new_bloom_brightpass", "new_bloom_combine"})
        EXPECT_EQ(gl->getProgram(name)->getAttribLoc("posAttrib"), 0) << name;
}

TEST_F(PipelineShaders, TheSharedIncludesStandAloneInEveryOrderAndEveryStage)
{
    // A body that uses something of each file, so each must declare what it provides.
    const std::map<std::string, std::string> uses = {
        {Decl, "v += saturate(luminance(vec3(0.5))) + PI * 0.0 + rotationMatrix(vec3(0,1,0), 1.0)[0][0];\n"},
        {Noise, "v += gradientNoise(vec3(v)) + fbm(vec3(0.3), 3) + curlNoise(vec3(0.1)).x + hash12(vec2(v));\n"},
        {HgSdf, "vec3 q = vec3(v); pMod3(q, vec3(2.0)); v += fOpUnionRound(fBox(q, vec3(1.0)), fSphere(q, 0.5), 0.1)"
                " + fCone(q, 1.0, 2.0) + fTorus(q, 0.1, 1.0) + TAU * 0.0;\n"},
        {Knobs, "v += knob1.x + knob10.w;\n"},
    };
    // Sorting first is needed: next_permutation walks from the current order to the
    // lexicographically last one, so starting sorted visits all 4! = 24 orders before it returns
    // false.
    std::vector<std::string> files = {Decl, Noise, HgSdf, Knobs};
    std::sort(files.begin(), files.end());
    int built = 0;
    do {
        // Uses are concatenated in the same order as the files, so the body changes with each
        // permutation.
        std::string body;
        for (const std::string& f : files)
            body += uses.at(f);
        // Rewrites the same file on every iteration; the loader gets it as the last file, after
        // the four includes.
        std::string compute = write("compute_main.glsl", "layout(local_size_x = 1) in;\n"
                                                         "layout(std430, binding = 0) buffer Out { float result[]; };\n"
                                                         "void main() { float v = 0.25;\n" +
                                                             body + "result[0] = v; }\n");
        ShaderFiles cs = files;
        cs.push_back(compute);
        std::string label;
        // Base names after the last '/', for example "decl.glsl knobs.glsl hg_sdf.glsl noise.glsl
        // ", so a failure names the order that broke.
        for (const std::string& f : files)
            label += f.substr(f.rfind('/') + 1) + " ";
        // Each order is tried in a compute stage and then, below, in a fragment stage behind
        // quad.vertex.
        EXPECT_TRUE(linked(loadComputeProgram(gl, cs, "includes_compute"))) << label;

        std::string frag = write("fragment_main.glsl", "in vec2 texCoord;\nlayout(location = 0) out vec4 o;\n"
                                                       "void main() { float v = texCoord.x;\n" +
                                                           body + "o = vec4(v); }\n");
        ShaderFiles fs = files;
        fs.push_back(frag);
        EXPECT_TRUE(linked(loadProgram(gl, ShaderFiles{Quad}, fs, "includes_fragment"))) << label;
        ++built;
    } while (std::next_permutation(files.begin(), files.end()));
    // 24 = 4 x 3 x 2 x 1; a smaller count means the permutation loop ended early.
    EXPECT_EQ(built, 24);

    // Each file alone, twice in a row (its guard), in a vertex and a tessellation
    // evaluation stage.
    for (const std::string& f : {Decl, Noise, HgSdf, Knobs}) {
        // The use runs inside a vertex main that reads posAttrib at location 0 and writes texCoord
        // for the fragment stage.
        std::string vert = write("vertex_main.glsl", "layout(location = 0) in vec4 posAttrib;\nout vec2 texCoord;\n"
                                                     "void main() { float v = posAttrib.x;\n" +
                                                         uses.at(f) + "texCoord = vec2(v); gl_Position = posAttrib; }\n");
        std::string frag = write("plain_fragment.glsl", "in vec2 texCoord;\nlayout(location = 0) out vec4 o;\n"
                                                        "void main() { o = vec4(texCoord, 0.0, 1.0); }\n");
        // The file is listed twice before the main file, so a second inclusion must add no
        // duplicate declarations.
        EXPECT_TRUE(linked(loadProgram(gl, ShaderFiles{f, f, vert}, ShaderFiles{frag}, "includes_vertex"))) << f;

        // Pass-through control stage with every tessellation level at 1.0; its three output
        // vertices match the triangles domain of the evaluation stage.
        std::string tcs = write("tcs.glsl", "layout(vertices = 3) out;\nvoid main() {\n"
                                            "  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                                            "  gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0;\n"
                                            "  gl_TessLevelOuter[2] = 1.0; gl_TessLevelInner[0] = 1.0; }\n");
        // The use moves into the evaluation stage, and the position is the barycentric blend of
        // the three patch corners weighted by gl_TessCoord.
        std::string tes = write("tes.glsl", "layout(triangles) in;\nout vec2 texCoord;\nvoid main() { float v = gl_TessCoord.x;\n" +
                                                uses.at(f) +
                                                "texCoord = vec2(v);\n"
                                                "  gl_Position = gl_TessCoord.x * gl_in[0].gl_Position +\n"
                                                "    gl_TessCoord.y * gl_in[1].gl_Position + gl_TessCoord.z * gl_in[2].gl_Position; }\n");
        std::string vs = write("tess_vertex.glsl", "layout(location = 0) in vec4 posAttrib;\n"
                                                   "void main() { gl_Position = posAttrib; }\n");
        // The include precedes only the evaluation stage; the other three stages are plain files.
        EXPECT_TRUE(linked(loadTessellationProgram(gl, ShaderFiles{vs}, ShaderFiles{tcs}, ShaderFiles{f, tes},
                                                   ShaderFiles{frag}, "includes_tess")))
            << f;
    }
    EXPECT_EQ(getError(), nullptr);
}

TEST_F(PipelineShaders, EveryCommonIncludeBuildsInItsStagesAfterWhatItNamesAndTwiceOver)
{
    // Each include of shaders/common/ behind only the files its opening comment says come
    // first, then once more (its guard), in every stage it serves, with a body that uses
    // what it provides. The display pass's own two files there are no includes.
    const std::string Common = "shaders/common/";
    // Named once because it is both a case of its own and the prerequisite of ribbon_vertex.glsl.
    const std::string Thinning = Common + "grid_thinning.glsl";
    // Streamed as an integer in failure messages: 0 vertex, 1 fragment, 2 compute.
    enum Stage { Vertex, Fragment, Compute };
    // before holds the files that must come first; body is pasted into main and must use what file
    // provides.
    struct Case { std::string file; ShaderFiles before; Stage stage; std::string body; };
    // Positional constructors, so the structs must keep these member counts and orders; for
    // example, ParticleMaterial takes four values.
    const std::string records = "MeshParticle p = MeshParticle(vec4(v), vec4(0.0), vec4(1.0));\n"
                                "ParticleMaterial m = ParticleMaterial(vec3(v), -1, vec3(0.0), -1);\n"
                                "Attractor a = Attractor(vec3(v), 2.0);\n"
                                "v += p.submeshRest.y + m.diffuse.x + float(m.textureIndex) + a.strength;\n";
    const std::string distance = "v += lightDistanceTexel(vec3(v)).x + LIGHT_POS.y;\n";
    // A file with several stages appears once per stage, for example particle_records.glsl in both
    // compute and vertex.
    const Case cases[] = {
        {Common + "particle_records.glsl", {}, Compute, records},
        {Common + "particle_records.glsl", {}, Vertex, records},
        {Common + "space_particle_step.glsl", {}, Compute,
         "v += sineCurl(vec3(v * curlStep)).x + float(numParticles + numAttractors + MaxAttractors)"
         " + integrationStep + dtUniform + attractorPower;\n"},
        {Common + "gpu_particle.glsl", {}, Compute,
         "GpuParticle p = GpuParticle(vec4(v), vec4(0.0), vec4(0.0), vec4(1.0));\nv += p.restPosition.w;\n"},
        {Common + "marched_vertex.glsl", {}, Compute,
         "MarchedVertex m = MarchedVertex(vec4(v), vec4(0.0), vec4(1.0));\nv += m.texCoord.x;\n"},
        {Common + "light_distance.glsl", {}, Fragment, distance},
        {Common + "light_distance.glsl", {}, Compute, distance},
        {Thinning, {}, Vertex, "v += float(thinnedGridSample(gl_VertexID, 3, 0, 9) + gridQuotient(gl_VertexID, 2));\n"},
        {Thinning, {}, Compute, "v += float(thinnedGridSample(7, 3, 0, 9) + gridQuotient(7, 2));\n"},
        {Common + "static_mesh_vertex.glsl", {}, Vertex, "staticMeshVertex();\nv += gl_Position.x;\n"},
        {Common + "static_mesh_light_vertex.glsl", {}, Vertex, "staticMeshLightVertex();\nv += worldPos.x;\n"},
        {Common + "patch_grid.glsl", {}, Vertex, "v += patchCorner(2.0 * sideHalfLength, float(numInstancesX)).x;\n"},
        {Common + "bounce.glsl", {Decl}, Vertex,
         "v += bounce(vec3(v)).y + float(bounceEffect) + bounceTime + bouncePeriod + bounceScale;\n"},
        {Common + "ribbon_vertex.glsl", {Thinning}, Vertex, "v += ribbonVertexAt(ribbonVertexIndex()).posU.x;\n"},
        {Common + "tube_vertex.glsl", {}, Vertex, "v += tubeVertex().positionU.x;\n"},
    };
    // Vertex cases pair with this fragment file, which reads no inputs, so nothing the include's
    // vertex stage writes has to match it.
    const std::string plainFragment = write("plain_fragment.glsl", "layout(location = 0) out vec4 o;\n"
                                                                   "void main() { o = vec4(1.0); }\n");
    // Fragment cases pair with this vertex file, which writes only gl_Position; the fragment body
    // therefore starts from gl_FragCoord rather than from an input.
    const std::string plainVertex = write("plain_vertex.glsl", "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n");
    // Collects every file that has at least one case, for the directory check at the end.
    std::set<std::string> covered;
    for (const Case& c : cases) {
        covered.insert(c.file);
        // Order given to the loader: prerequisites, the file twice, then the generated main.
        ShaderFiles files = c.before;
        files.push_back(c.file);
        files.push_back(c.file);
        GLContext::Program* p = nullptr;
        if (c.stage == Vertex) {
            // One file name per stage, rewritten for each case.
            files.push_back(write("include_vertex.glsl", "void main() { float v = 0.25;\n" + c.body +
                                                             "gl_Position = vec4(v); }\n"));
            p = loadProgram(gl, files, ShaderFiles{plainFragment}, "common_include_vertex");
        } else if (c.stage == Fragment) {
            files.push_back(write("include_fragment.glsl", "layout(location = 0) out vec4 o;\n"
                                                           "void main() { float v = gl_FragCoord.x;\n" +
                                                               c.body + "o = vec4(v); }\n"));
            p = loadProgram(gl, ShaderFiles{plainVertex}, files, "common_include_fragment");
        } else {
            files.push_back(write("include_compute.glsl", "layout(local_size_x = 1) in;\n"
                                                          "layout(std430, binding = 0) buffer Out { float result[]; };\n"
                                                          "void main() { float v = 0.25;\n" +
                                                              c.body + "result[0] = v; }\n"));
            p = loadComputeProgram(gl, files, "common_include_compute");
        }
        // Checks p before linked, which dereferences it.
        EXPECT_TRUE(p && linked(p)) << c.file << " in stage " << c.stage;
    }
    EXPECT_EQ(getError(), nullptr);

    std::vector<std::string> found;
    // Lists every entry of the real shaders/common/ and rebuilds each path as Common + name, so it
    // compares equal to the case paths.
    for (const auto& e : std::filesystem::directory_iterator(vtest::sourceDir() + "/" + Common))
        found.push_back(Common + e.path().filename().string());
    for (const std::string& f : found) {
        // The display pass's two files are whole shaders, not includes, and so have no case.
        if (f == Display || f == Common + "display_fragment.glsl")
            continue;
        // A file added to shaders/common/ without a case above fails here.
        EXPECT_TRUE(covered.count(f)) << f << " has no case here: say what it provides and in which stage";
    }
}

TEST_F(PipelineShaders, TheToolkitsIncludeListsBuildInTheirOwnOrdersAndStages)
{
    // The lists the toolkit's classes build, each stage's files in the order the class
    // names them: the includes in a tessellation evaluation stage (displaced mesh), before a
    // field file and the march (marching renderer), in a vertex and a fragment stage
    // (marched-mesh and particle drawing) and before the BVH declarations (particle moves).
    const std::string Tes = "shaders/shading_comparison/displaced_tess_eval.glsl";
    // Dmt and Fwd are named because list_dmt_render repeats the includes before each of them.
    const std::string Dmt = "shaders/tetrahedra_march/dynamic_vertex_transform.glsl";
    const std::string Fwd = "shaders/shading_comparison/forward_fragment.glsl";
    const std::string GpuParticle = "shaders/common/gpu_particle.glsl";
    // An empty list means the program has no such stage.
    struct Case { const char* name; ShaderFiles vs, tcs, tes, fs, cs; };
    const Case cases[] = {
        {"list_displaced", {"shaders/shading_comparison/displaced_vertex.glsl"},
         {"shaders/shading_comparison/displaced_tess_control.glsl"}, {Decl, Noise, Knobs, Tes},
         {"shaders/shading_comparison/displaced_fragment.glsl"}, {}},
        {"list_dmt_march", {}, {}, {}, {}, {Decl, HgSdf, Noise, "shaders/tetrahedra_march/dmt_blob.glsl",
                                            "shaders/tetrahedra_march/march.glsl"}},
        {"list_dmt_render", {Decl, HgSdf, Noise, Dmt}, {}, {}, {Decl, HgSdf, Noise, Fwd}, {}},
        {"list_particles_render", {Decl, "shaders/shading_comparison/particle_vertex.glsl"}, {}, {},
         {Decl, Noise, "shaders/shading_comparison/particle_fragment.glsl"}, {}},
        {"list_particles_scene", {}, {}, {}, {},
         {Decl, "shaders/bvh/bvh.glsl", GpuParticle, "shaders/shading_comparison/particle_swirl.glsl"}},
        {"list_particles_move", {}, {}, {}, {}, {GpuParticle, "shaders/shading_comparison/transform_particles.glsl"}},
    };
    // A compute list takes precedence, then an evaluation list selects the tessellation loader,
    // and otherwise the program is vertex plus fragment.
    for (const Case& c : cases) {
        GLContext::Program* p = nullptr;
        if (!c.cs.empty())
            p = loadComputeProgram(gl, c.cs, c.name);
        else if (!c.tes.empty())
            p = loadTessellationProgram(gl, c.vs, c.tcs, c.tes, c.fs, c.name);
        else
            p = loadProgram(gl, c.vs, c.fs, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_TRUE(linked(p)) << c.name;
    }
    // The G-buffer programs place their outputs at the numbers the draws bind them to.
    for (const char* name : {"list_displaced", "list_dmt_render", "list_particles_render"}) {
        // glGetFragDataLocation gives -1 for a missing output, so an absent output fails these
        // checks as well as a misplaced one.
        GLuint h = gl->getProgram(name)->getHandle();
        EXPECT_EQ(glGetFragDataLocation(h, "diffuse"), 0) << name;
        EXPECT_EQ(glGetFragDataLocation(h, "normal"), 1) << name;
        EXPECT_EQ(glGetFragDataLocation(h, "position"), 2) << name;
        EXPECT_EQ(glGetFragDataLocation(h, "depth"), 3) << name;
    }
    EXPECT_EQ(getError(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Interface: what the code sends against what the programs declare

struct Expected { const char* program; const char* name; GLenum type; };

// Every uniform the pipeline's code sends, with the GLSL type its call fits.
const Expected Sends[] = {
    {"gaus_blur_1_pass", "inImage", GL_SAMPLER_2D},
    {"gaus_blur_1_pass", "dir", GL_FLOAT_VEC2},
    {"gaus_blur_1_pass", "step", GL_FLOAT},
    {"gaus_blur_1_pass", "spacing", GL_FLOAT},
    {"gaus_blur_1_pass", "weights", GL_FLOAT_VEC4},
    {"new_bloom_brightpass", "inImage", GL_SAMPLER_2D},
    {"new_bloom_brightpass", "LUMINANCE", GL_FLOAT},
    {"new_bloom_brightpass", "THRESHOLD", GL_FLOAT},
    {"new_bloom_brightpass", "OFFSET", GL_FLOAT},
    {"new_bloom_combine", "numLevels", GL_INT},
    {"new_bloom_combine", "spread", GL_FLOAT},
    {"new_bloom_combine", "blurLevels[0]", GL_SAMPLER_2D},
    {"new_bloom_combine", "blurLevels[1]", GL_SAMPLER_2D},
    {"new_bloom_combine", "blurLevels[2]", GL_SAMPLER_2D},
    {"new_bloom_combine", "blurLevels[3]", GL_SAMPLER_2D},
    {"new_bloom_combine", "blurLevels[4]", GL_SAMPLER_2D},
    {"tonemapper", "inImage", GL_SAMPLER_2D},
    {"tonemapper", "bloomImage", GL_SAMPLER_2D},
    {"tonemapper", "exposure", GL_FLOAT},
    {"tonemapper", "blurOut", GL_FLOAT},
    {"tonemapper", "fadeMix", GL_FLOAT},
    {"tonemapper", "fadeColor", GL_FLOAT},
    {"tonemapper", "time", GL_FLOAT},
    {"tonemapper", "grainSize", GL_FLOAT},
    {"tonemapper", "useOverlay", GL_INT},
    {"tonemapper", "overlay", GL_SAMPLER_2D},
    {"tonemapper", "overlayAlpha", GL_FLOAT},
    {"tonemapper", "overlayScale", GL_FLOAT_VEC2},
    {"tonemapper", "colorGradingLUT", GL_SAMPLER_3D},
};

// The type of name in the program, or 0 when it has no such active uniform; "a[3]" is
// found in the array "a[0]" when that has more than 3 elements.
GLenum declaredType(GLuint program, const std::string& name)
{
    // Splits "blurLevels[3]" into base "blurLevels" and index 3; atoi stops at the ']'.
    std::string base = name;
    int index = 0;
    size_t bracket = name.find('[');
    if (bracket != std::string::npos) {
        base = name.substr(0, bracket);
        index = std::atoi(name.c_str() + bracket + 1);
    }
    // The active uniforms are looked up by base name only.
    const std::map<std::string, vtest::ActiveUniform> active = vtest::activeUniforms(program);
    auto u = active.find(base);
    if (u == active.end())
        return 0;
    // A bare name matches a scalar or an array. An indexed name needs the index below the array
    // size, so a size of 5 accepts [4] but not [5].
    if (bracket == std::string::npos ? u->second.size == 1 || u->second.array : index < u->second.size)
        return u->second.type;
    return 0;
}

// Every byte is set to 128, so each RGBA8 pixel is mid grey with alpha 128.
void writeSolidPng(const std::string& path, Vec2i size)
{
    Image img(size, ImageFormat_R8G8B8A8);
    for (size_t i = 0; i < img.getByteSize(); ++i)
        img.getMutablePtr()[i] = 128;
    // A failed export ends only this helper; the calling test records the failure and goes on.
    ASSERT_TRUE(exportImage(path.c_str(), &img));
}

TEST_F(PipelineShaders, EveryUniformTheCodeSendsExistsWithItsType)
{
    // The real shaders/ is linked into the temporary directory, so relative shader paths still
    // resolve once it becomes the working directory.
    ASSERT_EQ(symlink((vtest::sourceDir() + "/shaders").c_str(), dir.file("shaders").c_str()), 0);
    mkdir(dir.file("assets").c_str(), 0755);
    mkdir(dir.file("assets/overlays").c_str(), 0755);
    mkdir(dir.file("assets/color_grading").c_str(), 0755);
    // Six overlay images, 1 to 6, and six grading images, 0 to 5, at the sizes given.
    for (int i = 1; i <= 6; ++i)
        writeSolidPng(dir.file("assets/overlays/") + std::to_string(i) + ".png", Vec2i(8, 8));
    for (int j = 0; j <= 5; ++j)
        writeSolidPng(dir.file("assets/color_grading/") + std::to_string(j) + ".png", Vec2i(32, 1024));
    // Changes directory only after every file exists, and through the fixture member, which
    // TearDown resets.
    cwd.reset(new vtest::ScopedCwd(dir.path));

    const Vec2i size(64, 36);
    // scene is full size; half is 32x18 and serves both as the bloom target and as the tone
    // mapper's bloom input.
    GLuint scene = g_texturePool->acquire({GL_RGBA32F, size.x, size.y, GL_RGBA, GL_FLOAT})->glTexture;
    GLuint half = g_texturePool->acquire({GL_RGBA32F, size.x / 2, size.y / 2, GL_RGBA, GL_FLOAT})->glTexture;
    ToneMapper tm(gl, size);
    tm.inImage = scene;
    tm.bloomImage = half;
    MultiLevelBloom bloom(gl, half, size.x / 2, size.y / 2);
    CameraControls camera;

    std::vector<UniformSend> log;
    // From here on every uniform send is appended to log, until the pointer is cleared.
    setUniformLog(&log);
    // Five levels, then four, so both the five-level combine and new_bloom_combine_4 receive
    // sends.
    bloom.apply(gl, scene, 5, 0.5f, 1.0f, 1.0f);
    bloom.apply(gl, scene, 4, 0.5f, 1.0f, 1.0f);
    // One render with the overlay index set to 2.0 and one with -1.0, so sends made only with an
    // overlay and only without one both reach the log.
    g_track_overlay_idx = 2.0f;
    tm.render(*window, camera);
    g_track_overlay_idx = -1.0f;
    tm.render(*window, camera);
    setUniformLog(nullptr);
    // Reads the raw GL error state after all the draws.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // Maps GL handles to table names; several handles share one name.
    std::map<GLuint, std::string> programName;
    for (const char* n : {"gaus_blur_1_pass", "new_bloom_brightpass", "new_bloom_combine", "tonemapper"})
        programName[gl->getProgram(n)->getHandle()] = n;
    // The blur's shorter-reach twins and the four-level combine: the same sources, so the
    // same table rows.
    for (S32 reach = 0; reach <= 2; ++reach)
        programName[gl->getProgram(blurProgramName("gaus_blur_1_pass", reach).c_str())->getHandle()] = "gaus_blur_1_pass";
    programName[gl->getProgram("new_bloom_combine_4")->getHandle()] = "new_bloom_combine";

    std::set<std::string> seen;
    // Each logged send must come from a known program, be declared there with the sent type, and
    // match a row of the table.
    for (const UniformSend& s : log) {
        ASSERT_TRUE(programName.count(s.program)) << s.name << " sent to an unknown program";
        const std::string& prog = programName[s.program];
        GLenum declared = declaredType(s.program, s.name);
        EXPECT_NE(declared, 0u) << prog << " has no active uniform \"" << s.name << "\"";
        EXPECT_EQ(declared, s.type) << prog << " declares \"" << s.name << "\" with another type";
        seen.insert(prog + "/" + s.name);
        // And the send agrees with the table.
        bool listed = false;
        for (const Expected& e : Sends)
            listed |= prog == e.program && s.name == e.name && s.type == e.type;
        EXPECT_TRUE(listed) << prog << " \"" << s.name << "\" is sent but not in the table";
    }
    // Every row of the table was really sent, and exists in the program.
    for (const Expected& e : Sends) {
        EXPECT_TRUE(seen.count(std::string(e.program) + "/" + e.name)) << e.program << " " << e.name << " never sent";
        EXPECT_EQ(declaredType(gl->getProgram(e.program)->getHandle(), e.name), e.type) << e.program << " " << e.name;
    }
}

} // namespace
