// Every GLSL source the program assembles, through the Khronos reference compiler
// (glslangValidator) as well as through Mesa: a construct only Mesa lets pass would fail on
// another driver. The sources are the ones really built: the loaders record each program's
// name, its stages' files and the text GL compiled while the application, every
// unsequenced class and the toolkit classes the application does not build construct
// their programs. Each program is linked as a whole, once for every variant its macro
// switches select (a driver's extension macro on and off, a switch no file defines on and
// off). Every file under shaders/ must be joined into some program.
#include "app/App.hpp"
#include "platform/Mesh.hpp"
#include "scenes_unsequenced/BloomFilter.hpp"
#include "scenes_unsequenced/BrightPassFilter.hpp"
#include "scenes_unsequenced/ForwardShadingScene.hpp"
#include "scenes_unsequenced/HeightMapScene.hpp"
#include "scenes_unsequenced/NBodyTest.hpp"
#include "scenes_unsequenced/ParticleModelNBodyScene.hpp"
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "scenes_unsequenced/RayMarchScene.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/ShaderText.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include "toolkit/compute/MarchingTetrahedraRenderer.hpp"
#include "toolkit/compute/ParticleSystem.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/compute/SdfMeshGenerator.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/TessellatedObject.hpp"
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace FW;

namespace {

// ---------------------------------------------------------------------------------------
// Reading the preprocessor lines of a source

std::vector<std::string> identifiers(const std::string& s)
{
    std::vector<std::string> ids;
    for (size_t i = 0; i < s.size();) {
        if (std::isalpha((unsigned char)s[i]) || s[i] == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
                ++j;
            ids.push_back(s.substr(i, j - i));
            i = j;
        } else if (std::isdigit((unsigned char)s[i])) {
            while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_' || s[i] == '.'))
                ++i;
        } else {
            ++i;
        }
    }
    return ids;
}

// What the preprocessor lines of a source name: the macros they test (#ifdef, #ifndef,
// defined), the macros they define, and every identifier outside them.
struct MacroUse {
    std::set<std::string> tested, defined, inCode;
};

MacroUse macroUse(const std::string& source)
{
    MacroUse use;
    std::istringstream in(vtest::withoutComments(source));
    std::string line;
    while (std::getline(in, line)) {
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] != '#') {
            for (const std::string& id : identifiers(line))
                use.inCode.insert(id);
            continue;
        }
        std::vector<std::string> ids = identifiers(line.substr(p + 1));
        if (ids.empty())
            continue;
        const std::string& d = ids[0];
        if ((d == "ifdef" || d == "ifndef") && ids.size() > 1)
            use.tested.insert(ids[1]);
        else if (d == "if" || d == "elif")
            for (size_t i = 1; i + 1 < ids.size(); ++i)
                if (ids[i] == "defined")
                    use.tested.insert(ids[i + 1]);
        if (d == "define" && ids.size() > 1)
            use.defined.insert(ids[1]);
        if (d == "define")   // a macro's body is code where it is expanded
            for (size_t i = 2; i < ids.size(); ++i)
                use.inCode.insert(ids[i]);
    }
    return use;
}

// GL_ARB_bindless_texture and the like: defined by a driver that offers the extension.
bool isExtensionMacro(const std::string& name)
{
    if (name.compare(0, 3, "GL_") != 0)
        return false;
    size_t u = name.find('_', 3);
    if (u == std::string::npos || u == 3)
        return false;
    for (size_t i = 3; i < u; ++i)
        if (!std::isupper((unsigned char)name[i]) && !std::isdigit((unsigned char)name[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Variants

// The switches of a program: macros its sources test that nothing it joins can define and
// no code of it expands, so that what selects them lies outside the files (a driver's
// extension, a file a person puts in front). Macros a shader file defines are chosen by the
// file lists, which the recorded programs already cover.
std::vector<std::string> switchesOf(const ProgramSources& p, const std::set<std::string>& definedInShaders)
{
    std::set<std::string> tested, code;
    for (const StageSources& s : p.stages) {
        MacroUse u = macroUse(s.text);
        tested.insert(u.tested.begin(), u.tested.end());
        code.insert(u.inCode.begin(), u.inCode.end());
    }
    std::vector<std::string> out;
    for (const std::string& m : tested) {
        bool selectable = isExtensionMacro(m) || m.compare(0, 3, "GL_") != 0;
        if (selectable && !definedInShaders.count(m) && !code.count(m))
            out.push_back(m);
    }
    return out;
}

struct Variant {
    std::string label;
    std::map<std::string, bool> on;
};

std::vector<Variant> variantsOf(const std::vector<std::string>& switches)
{
    std::vector<Variant> out;
    if (switches.empty())
        return {Variant{"as assembled", {}}};
    size_t n = switches.size() <= 4 ? (size_t)1 << switches.size() : 0;
    for (size_t bits = 0; bits < n; ++bits) {
        Variant v;
        for (size_t i = 0; i < switches.size(); ++i) {
            bool on = (bits >> i) & 1;
            v.on[switches[i]] = on;
            v.label += (v.label.empty() ? "" : ", ") + switches[i] + (on ? " defined" : " undefined");
        }
        out.push_back(v);
    }
    if (out.empty())   // too many to combine: each one flipped on its own
        for (const std::string& s : switches) {
            Variant v;
            v.on[s] = true;
            v.label = s + " defined";
            out.push_back(v);
        }
    return out;
}

// The lines the loader itself puts after the version line on a driver with its own bindless
// textures (stagePrologue), where they define the switch: that variant is what such a driver
// compiles, the extension enabled with it. Empty for a switch the loader never defines.
const std::string& loaderLinesDefining(const std::string& macro)
{
    static const std::string native = FW::stagePrologue(true).substr(FW::stagePrologue(false).size());
    static const std::string none;
    return native.find("#define " + macro + " ") != std::string::npos ||
                   native.find("#define " + macro + "\n") != std::string::npos
               ? native
               : none;
}

// The stage text as a driver of that variant sees it. An extension the variant offers is
// enabled after the version line (a loader may do so itself; the reference compiler
// defines its macro); one it lacks is renamed in the directives that test it, since the
// reference compiler offers it and will not undefine it, and a line enabling it right after
// the version line goes. Other switches turned on are defined after the version line.
// "#line 2" keeps the numbers of the recorded text.
std::string applyVariant(const std::string& text, const Variant& v)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    if (lines.empty() || lines[0].compare(0, 8, "#version") != 0)
        return text;
    std::string head;
    for (const auto& kv : v.on) {
        if (isExtensionMacro(kv.first)) {
            if (kv.second) {
                head += "#extension " + kv.first + " : enable\n";
                continue;
            }
            for (size_t i = 1; i < lines.size() && lines[i].compare(0, 10, "#extension") == 0; ++i)
                if (lines[i].find(kv.first) != std::string::npos)
                    lines[i].clear();
            for (std::string& l : lines) {
                size_t p = l.find_first_not_of(" \t");
                std::vector<std::string> ids = p != std::string::npos && l[p] == '#' ? identifiers(l) : std::vector<std::string>();
                if (ids.empty() || (ids[0] != "if" && ids[0] != "ifdef" && ids[0] != "ifndef" && ids[0] != "elif"))
                    continue;
                for (size_t at = l.find(kv.first); at != std::string::npos; at = l.find(kv.first, at + 4 + kv.first.size()))
                    l.insert(at, "NOT_");
            }
        } else if (kv.second) {
            const std::string& loader = loaderLinesDefining(kv.first);
            head += loader.empty() ? "#define " + kv.first + "\n" : loader;
        }
    }
    std::string out = lines[0] + "\n";
    if (!head.empty())
        out += head + "#line 2\n";
    for (size_t i = 1; i < lines.size(); ++i)
        out += lines[i] + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------
// The reference compiler

std::string glslangPath()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (!d.empty() && access((d + "/glslangValidator").c_str(), X_OK) == 0)
            return d + "/glslangValidator";
    return "";
}

#define NEED_GLSLANG()                                                                                   \
    do {                                                                                                 \
        if (glslangPath().empty())                                                                       \
            GTEST_SKIP() << "needs glslangValidator on the PATH (Debian glslang-tools; "                  \
                            "scripts/install-deps installs it)";                                         \
    } while (0)

const char* stageSuffix(GLenum type)
{
    switch (type) {
    case GL_VERTEX_SHADER: return "vert";
    case GL_TESS_CONTROL_SHADER: return "tesc";
    case GL_TESS_EVALUATION_SHADER: return "tese";
    case GL_GEOMETRY_SHADER: return "geom";
    case GL_FRAGMENT_SHADER: return "frag";
    default: return "comp";
    }
}

const char* stageWord(GLenum type)
{
    switch (type) {
    case GL_VERTEX_SHADER: return "vertex";
    case GL_TESS_CONTROL_SHADER: return "tessellation control";
    case GL_TESS_EVALUATION_SHADER: return "tessellation evaluation";
    case GL_GEOMETRY_SHADER: return "geometry";
    case GL_FRAGMENT_SHADER: return "fragment";
    default: return "compute";
    }
}

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Where line n (1-based) of a recorded stage text comes from: "file:line", or the lines the
// wrapper puts in front. The files are read again here; a text that no longer ends with
// them is left unmapped.
std::string origin(const StageSources& s, int n)
{
    size_t at = 0;
    for (int i = 1; i < n && at != std::string::npos; ++i) {
        at = s.text.find('\n', at);
        at = at == std::string::npos ? at : at + 1;
    }
    if (at == std::string::npos)
        return "";
    std::string joined;
    for (const std::string& f : s.files)
        joined += readText(f);
    if (joined.size() > s.text.size() || s.text.compare(s.text.size() - joined.size(), joined.size(), joined) != 0)
        return "";
    size_t prologue = s.text.size() - joined.size();
    if (at < prologue)
        return "the lines the program wrapper puts in front";
    size_t offset = at - prologue;
    for (const std::string& f : s.files) {
        std::string t = readText(f);
        if (offset < t.size())
            return f + ":" + std::to_string(1 + std::count(t.begin(), t.begin() + (long)offset, '\n'));
        offset -= t.size();
    }
    return "";
}

struct Outcome {
    bool ok;
    std::string report;   // on failure: the program, its files and the compiler's log
};

// Links the program's stages in one run of the reference compiler, each stage's units as
// the files of that stage.
Outcome validate(const ProgramSources& p, const Variant& v, const vtest::TempDir& dir, int serial)
{
    std::vector<std::string> argv = {glslangPath(), "-l"};
    std::map<std::string, const StageSources*> byFile;
    for (size_t i = 0; i < p.stages.size(); ++i) {
        const StageSources& s = p.stages[i];
        std::string name = "p" + std::to_string(serial) + "_" + std::to_string(i) + "." + stageSuffix(s.type);
        argv.push_back(dir.write(name, applyVariant(s.text, v)));
        byFile[argv.back()] = &s;
    }
    vtest::Process run(argv, dir.path);
    run.wait(120.0);
    std::string log = run.output();
    if (run.exitCode == 0 && log.find("ERROR") == std::string::npos)
        return {true, ""};

    std::ostringstream r;
    r << "glslangValidator rejects program \"" << p.name << "\" (" << v.label << ", exit code " << run.exitCode
      << ")\n";
    for (const StageSources& s : p.stages) {
        r << "  " << stageWord(s.type) << ":";
        for (const std::string& f : s.files)
            r << " " << f;
        r << "\n";
    }
    // Messages read "ERROR: <file>:<line>: ..."; each gets the shader file and line it is.
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (byFile.count(line))
            continue;   // the names of the files compiled
        r << "    " << line;
        for (const auto& f : byFile) {
            size_t at = line.find(f.first + ":");
            if (at == std::string::npos)
                continue;
            int n = std::atoi(line.c_str() + at + f.first.size() + 1);
            std::string where = origin(*f.second, n);
            r << "   <- " << stageWord(f.second->type) << " stage" << (where.empty() ? "" : ", " + where);
        }
        r << "\n";
    }
    return {false, r.str()};
}

// Every path under shaders/ (files and the links to them), as the loaders name them.
std::vector<std::string> shaderFiles(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root + "/shaders"))
        if (e.is_regular_file() || e.is_symlink())
            out.push_back("shaders/" + fs::relative(e.path(), root + "/shaders").generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

std::set<std::string> macrosDefinedInShaders()
{
    std::set<std::string> defined;
    for (const std::string& f : shaderFiles(vtest::sourceDir())) {
        MacroUse u = macroUse(readText(vtest::sourceDir() + "/" + f));
        defined.insert(u.defined.begin(), u.defined.end());
    }
    return defined;
}

struct Tally {
    int programs = 0, rejected = 0, sources = 0;
    std::vector<std::string> failures;
};

// Each distinct program once (several objects build the same one under one name).
Tally validateAll(const std::vector<ProgramSources>& programs)
{
    vtest::TempDir dir("glslang");
    std::set<std::string> defined = macrosDefinedInShaders();
    std::set<std::string> seen;
    Tally t;
    for (const ProgramSources& p : programs) {
        std::string key = p.name;
        for (const StageSources& s : p.stages)
            key += '\0' + s.text;
        if (!seen.insert(key).second)
            continue;
        ++t.programs;
        bool rejected = false;
        for (const Variant& v : variantsOf(switchesOf(p, defined))) {
            t.sources += (int)p.stages.size();
            Outcome o = validate(p, v, dir, t.programs);
            if (!o.ok)
                t.failures.push_back(o.report);
            rejected |= !o.ok;
        }
        t.rejected += rejected;
    }
    return t;
}

void expectAllAccepted(const Tally& t)
{
    for (const std::string& f : t.failures)
        ADD_FAILURE() << f;
    std::printf("glslangValidator accepted %d of %d programs, %d (program, stage, variant) sources\n",
                t.programs - t.rejected, t.programs, t.sources);
}

// ---------------------------------------------------------------------------------------
// The owners whose programs are recorded

struct RecordedPrograms {
    RecordedPrograms() { setProgramSourceLog(&programs); }
    ~RecordedPrograms() { setProgramSourceLog(nullptr); }
    std::vector<ProgramSources> programs;
};

// The application as it starts, with its five scenes, the bloom and the tone mapper. It
// lives to the process end, as in the program.
// Recorded once a process: the application is built once, as it is when it plays (its
// scenes live until the process ends), so a second build would record nothing.
const std::vector<ProgramSources>& applicationPrograms()
{
    static const std::vector<ProgramSources> programs = [] {
        static vtest::Sandbox* sandbox = new vtest::Sandbox();
        vtest::ScopedCwd cwd(sandbox->path);
        RecordedPrograms rec;
        static App* app = new App;
        (void)app;
        return rec.programs;
    }();
    return programs;
}

MeshBase* oneTriangle()
{
    MeshBase* m = new MeshBase(true, false, true);
    m->resizeVertices(3);
    for (int i = 0; i < 3; ++i) {
        m->setPosition(i, Vec3f((F32)(i == 1), (F32)(i == 2), 0.0f));
        m->setNormal(i, Vec3f(0, 0, 1));
        m->setTexCoord(i, Vec2f((F32)(i == 1), (F32)(i == 2)));
    }
    m->addSubmesh();
    m->mutableIndices(0) = {Vec3i(0, 1, 2)};
    return m;
}

// The classes the application never builds, with the shipped files their tests give them:
// the unsequenced scenes and filters, and the toolkit's particle system, displaced mesh,
// marching renderer, mesh generator and the work-efficient scan.
std::vector<ProgramSources> otherPrograms()
{
    const Vec2i size(32, 18);
    vtest::UnsequencedOwner owner(size);
    GLContext* gl = owner.gl;
    RecordedPrograms rec;
    {
        BrightPassFilter brightPass(gl, size);
        BloomFilter bloom(gl, size, 0);
        ProceduralTextureScene texture("shaders/raymarch/proc_hull_plates.glsl", gl, size, 0);
        RayMarchScene rayMarch("shaders/raymarch/sdf_reliquary.glsl", gl);
        ForwardShadingScene forward("forward_shading", gl, size.x, size.y);
        HeightMapScene heightMap("shaders/raymarch/sdf_terrain.glsl", "assets/heightmap/terrain.png", gl);
        NBodyTest nbody(gl, size.x, size.y);
        ParticleModelNBodyScene particleModel("assets/lantern/lantern.obj", gl);
    }
    {
        const GLuint noBvh[4] = {0, 0, 0, 0};
        ParticleSystem particles(gl, noBvh, "shaders/shading_comparison/particle_swirl.glsl", 64, Vec3f(0.0f));
        std::unique_ptr<MeshBase> mesh(oneTriangle());
        TessellatedObject displaced(gl, mesh.get(), "shaders/shading_comparison/displaced_vertex.glsl",
                                    "shaders/shading_comparison/displaced_tess_control.glsl",
                                    "shaders/shading_comparison/displaced_tess_eval.glsl",
                                    "shaders/shading_comparison/displaced_fragment.glsl", "displaced");
        MarchingTetrahedraRenderer marching(gl, Vec4f(-1.0f, -1.0f, -1.0f, 0.25f),
                                            "shaders/tetrahedra_march/dmt_blob.glsl");
        SdfMeshGenerator generator(gl);
        GLuint coral = generator.linkProgram("shaders/geometry_generation/sdf_coral.glsl");
        glDeleteProgram(coral);
        loadComputeProgram(gl, std::string(PrefixScanWorkEfficientFile), PrefixScanWorkEfficientFile);
    }
    EXPECT_EQ(getError(), nullptr);
    return rec.programs;
}

// ---------------------------------------------------------------------------------------

// A fragment stage that serves both a driver with bindless textures and the emulation, as
// a shader that takes its sampler from a handle must.
const std::string AlbedoLib = "vec4 albedoAt(vec2 uv);\n";
const std::string AlbedoMain = "#ifdef GL_ARB_bindless_texture\n"
                               "layout(bindless_sampler) uniform sampler2D albedo;\n"
                               "#else\n"
                               "uniform sampler2D albedo;\n"
                               "#endif\n"
                               "vec4 albedoAt(vec2 uv) { return texture(albedo, uv); }\n"
                               "in vec2 texCoord;\n"
                               "layout(location = 0) out vec4 color;\n"
                               "void main() { color = albedoAt(texCoord); }\n";
const std::string Version = "#version 450 compatibility\n";

// The program's files written (again) into files, and its sources as the loader records them.
ProgramSources fragmentProgram(const vtest::TempDir& files, const std::string& prologue, const std::string& main)
{
    std::string lib = files.write("lib.glsl", AlbedoLib), own = files.write("main_frag.glsl", main);
    std::string vert = files.write("quad_vert.glsl", "layout(location = 0) in vec4 posAttrib;\nout vec2 texCoord;\n"
                                                      "void main() { texCoord = posAttrib.xy; gl_Position = posAttrib; }\n");
    return ProgramSources{"case", {{GL_VERTEX_SHADER, {vert}, Version + readText(vert)},
                                   {GL_FRAGMENT_SHADER, {lib, own}, prologue + AlbedoLib + main}}};
}

TEST(ReferenceCompiler, TheSwitchesAreTheMacrosNoFileDefinesAndNoCodeExpands)
{
    struct Case { const char* source; std::vector<std::string> switches; };
    const Case cases[] = {
        {"#ifdef GL_ARB_bindless_texture\n#endif\n", {"GL_ARB_bindless_texture"}},
        {"#if defined(GL_ARB_bindless_texture) && defined GL_NV_gpu_shader5\n#endif\n",
         {"GL_ARB_bindless_texture", "GL_NV_gpu_shader5"}},
        {"#ifndef VELMORA_SKIP_GRADING\n#endif\n", {"VELMORA_SKIP_GRADING"}},
        // Guards and what a field file defines are chosen by the file lists.
        {"#ifndef VELMORA_DECL_GLSL\n#define VELMORA_DECL_GLSL\n#endif\n", {}},
        {"#ifdef MARCH_FIELD_REACH\n#endif\n", {}},
        // A value the code expands is no switch; nor is what the version line fixes.
        {"#ifdef SOME_BOUND\nfloat b = SOME_BOUND;\n#endif\n", {}},
        {"#ifdef GL_compatibility_profile\n#endif\n", {}},
        // Directives in comments test nothing.
        {"// #ifdef GL_ARB_bindless_texture\n/* #ifdef VELMORA_X\n */\n", {}},
    };
    std::set<std::string> defined = macrosDefinedInShaders();
    ASSERT_TRUE(defined.count("MARCH_FIELD_REACH"));
    ASSERT_TRUE(defined.count("VELMORA_DECL_GLSL"));
    for (const Case& c : cases) {
        ProgramSources p{"case", {{GL_FRAGMENT_SHADER, {}, Version + c.source}}};
        EXPECT_EQ(switchesOf(p, defined), c.switches) << c.source;
    }
    EXPECT_EQ(variantsOf({"A", "B"}).size(), 4u);
    EXPECT_EQ(variantsOf({}).size(), 1u);

    // The variants as a driver sees them: with the extension enabled after the version line,
    // without it renamed where it is tested and a loader's line enabling it gone; the lines
    // of the recorded text keep their numbers.
    const std::string text = Version + "#extension GL_ARB_bindless_texture : require\n" + AlbedoMain;
    std::string on = applyVariant(text, Variant{"", {{"GL_ARB_bindless_texture", true}}});
    const std::string enabled = Version + "#extension GL_ARB_bindless_texture : enable\n#line 2\n";
    EXPECT_EQ(on.substr(0, enabled.size()), enabled);
    std::string off = applyVariant(text, Variant{"", {{"GL_ARB_bindless_texture", false}}});
    EXPECT_EQ(off.find("#extension"), std::string::npos);
    EXPECT_NE(off.find("\n#ifdef NOT_GL_ARB_bindless_texture\n"), std::string::npos);
    EXPECT_EQ(std::count(off.begin(), off.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
    EXPECT_NE(applyVariant(Version + "void f();\n", Variant{"", {{"VELMORA_X", true}}}).find("\n#define VELMORA_X\n#line 2\n"),
              std::string::npos);
    // The switch the loader defines for the driver's own bindless textures comes with the
    // extension it enables, as that driver is handed it.
    std::string native = applyVariant(Version + "void f();\n", Variant{"", {{"NATIVE_BINDLESS", true}}});
    EXPECT_NE(native.find("#extension GL_ARB_bindless_texture : require\n#define NATIVE_BINDLESS 1\n#line 2\n"),
              std::string::npos) << native;
}

TEST(ReferenceCompiler, AFaultInOneVariantIsReportedWithTheVariantFileAndLine)
{
    NEED_GLSLANG();
    vtest::TempDir dir("glslang"), files("glslang_case");
    std::set<std::string> none;
    auto outcomes = [&](const ProgramSources& p) {
        std::vector<Outcome> out;
        for (const Variant& v : variantsOf(switchesOf(p, none)))
            out.push_back(validate(p, v, dir, (int)out.size()));
        return out;
    };
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    // Both branches sound: with the extension enabled by the shader or by a loader's line.
    for (const std::string& prologue : {Version, Version + "#extension GL_ARB_bindless_texture : require\n"}) {
        std::vector<Outcome> o = outcomes(fragmentProgram(files, prologue, AlbedoMain));
        ASSERT_EQ(o.size(), 2u);
        for (const Outcome& r : o)
            EXPECT_TRUE(r.ok) << r.report;
    }
    // A fault in either branch fails that variant alone, naming the file and line.
    struct Case { std::string main; int failing; std::string where; };
    const Case cases[] = {
        {replaced(AlbedoMain, "#else\nuniform sampler2D albedo;", "#else\nuniform sampler2D albedo = 1;"), 0,
         "main_frag.glsl:4"},
        {replaced(AlbedoMain, "layout(bindless_sampler) uniform sampler2D albedo;", "layout(bindless_sampler) uniform sampler2D albedo;\nint x = 0.5;"), 1,
         "main_frag.glsl:3"},
    };
    for (const Case& c : cases) {
        std::vector<Outcome> o = outcomes(fragmentProgram(files, Version, c.main));
        ASSERT_EQ(o.size(), 2u);
        EXPECT_EQ(o[c.failing].ok, false);
        EXPECT_EQ(o[1 - c.failing].ok, true) << o[1 - c.failing].report;
        const std::string& r = o[c.failing].report;
        EXPECT_NE(r.find(c.failing ? "GL_ARB_bindless_texture defined" : "GL_ARB_bindless_texture undefined"), std::string::npos) << r;
        EXPECT_NE(r.find(c.where), std::string::npos) << r;
        EXPECT_NE(r.find("fragment: "), std::string::npos) << r;
        EXPECT_NE(r.find("lib.glsl"), std::string::npos) << r;
    }
}

TEST(ReferenceCompiler, EveryProgramOfTheApplicationCompiles)
{
    NEED_DISPLAY();
    NEED_GLSLANG();
    const std::vector<ProgramSources>& programs = applicationPrograms();
    ASSERT_GT(programs.size(), 50u);
    expectAllAccepted(validateAll(programs));
}

TEST(ReferenceCompiler, EveryProgramOfTheClassesTheApplicationDoesNotBuildCompiles)
{
    NEED_DISPLAY();
    NEED_GLSLANG();
    std::vector<ProgramSources> programs = otherPrograms();
    ASSERT_GT(programs.size(), 20u);
    expectAllAccepted(validateAll(programs));
}

TEST(ReferenceCompiler, EveryShaderFileIsJoinedIntoSomeProgram)
{
    NEED_DISPLAY();
    std::set<std::string> used;
    for (const auto& programs : {otherPrograms(), applicationPrograms()})
        for (const ProgramSources& p : programs)
            for (const StageSources& s : p.stages)
                for (const std::string& f : s.files)
                    used.insert(f.compare(0, 2, "./") == 0 ? f.substr(2) : f);
    for (const std::string& f : shaderFiles(vtest::sourceDir()))
        EXPECT_TRUE(used.count(f)) << f << " is joined into no program the code builds";
}

} // namespace
