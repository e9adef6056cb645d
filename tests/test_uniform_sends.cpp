// Every uniform the code sends, checked against the programs it goes to. The scenes of the
// play (each at the rows of every set of draws it makes, through the application, with the
// bloom, the blurs and the tone mapper behind them) and the unsequenced scenes and filters
// (through their test owner, with every slot filled) draw their frames with the send log on
// and every draw and dispatch watched. Then:
//   - each send names a uniform its program declares, with the type the call fits, an
//     array for an array send, while that program is current;
//   - each active uniform of every program drawn is sent, bound in its declaration
//     (layout(binding = N)), or on the short list of uniforms left at their default on
//     purpose below;
//   - every program the owner built is drawn, or on the list of programs the frames do not
//     draw, with the reason.
// A send the shader leaves out (declared, but not read, so not active) is skipped by GL, as
// it is meant to be; one to a name the program does not declare at all is a misspelling,
// unless it is on the list of uniforms the shaders leave out.
// A program built through the loaders (toolkit/render/ProgramLoader.hpp) is checked as soon
// as the play or a class below draws with it; a new unsequenced class takes a row in
// UnsequencedCases; a program no frame draws, a uniform left at its default on purpose and
// one a shader leaves out each take a line, with the reason, in the lists below.
#include "app/App.hpp"
#include "platform/Bass.hpp"
#include "platform/Mesh.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/FinalScene.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "scenes/SpaceScene.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelScene.hpp"
#include "scenes_unsequenced/BloomFilter.hpp"
#include "scenes_unsequenced/BrightPassFilter.hpp"
#include "scenes_unsequenced/ForwardShadingScene.hpp"
#include "scenes_unsequenced/HeightMapScene.hpp"
#include "scenes_unsequenced/NBodyTest.hpp"
#include "scenes_unsequenced/ParticleModelNBodyScene.hpp"
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "scenes_unsequenced/RayMarchScene.hpp"
#include "tests/support/ShaderText.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include "toolkit/compute/MarchingTetrahedraRenderer.hpp"
#include "toolkit/compute/ParticleSystem.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace FW;

namespace {

// ---------------------------------------------------------------------------------------
// What is knowingly left as it is

// A uniform of a program, left as it is on purpose, and why.
struct LeftUniform {
    const char* program;
    const char* uniform;
    const char* why;
};

// Active uniforms no code sends, each left at its default value on purpose.
// None today: every active uniform of every program drawn is sent or bound.
const std::vector<LeftUniform> LeftAtDefaults = {};

// Uniforms sent to a program whose shaders leave them out (they do not declare them).
// "knob*" stands for the ten knobs the knob upload sends.
const LeftUniform LeftOuts[] = {
    // The water uniforms go with the camera's three matrices; no draw uses the program, and
    // its shaders need no normal matrix.
    {"tess_test", "normalToCamera", "the water program needs no normal matrix"},
    // The mesh draw sends every material map; the city reads its diffuse map only.
    {"mCityProgramName", "normalSampler", "the city has no normal map"},
    {"mCityProgramName", "useNormalMap", "the city has no normal map"},
    {"mCityProgramName", "specularSampler", "the city has no specular map"},
    {"mCityProgramName", "useSpecularMap", "the city has no specular map"},
    // The particle draw binds the material handles for shaders that sample them; the city's
    // particles take their colours from the material buffer.
    {"particle_city_render..", "diffuseSamplers*", "the city's particles sample no material texture"},
    // The forward pass and its shadow pass take the knobs and the normal matrix as the
    // scene defines them; their shaders read neither.
    {"forward_shading", "knob*", "the forward shaders read no knob"},
    {"shadowmap_prog", "normalToCamera", "the shadow pass writes depth only"},
    // The scene's own name for the display's sampler, sent beside the shared file's name.
    {"nbodyDisplay", "inTex", "the shared display file names its sampler displayTex"},
};

// Programs an owner (a case below) builds that its frames do not draw.
struct NotDrawn {
    const char* owner;
    const char* program;
    const char* why;
};
const NotDrawn NotDrawnPrograms[] = {
    // The full-reach blur and the five-level combine: the play's blurs all take a shorter
    // reach, and its bloom four levels.
    {"the play", "gaus_blur_1_pass", "every blur of the play has a shorter reach"},
    {"the play", "new_bloom_combine", "the play's bloom combines four levels"},
    // Built and registered, drawn by no pass of their scene.
    {"the play", "particle_logo_display_result", "no pass of the logo draws with it"},
    {"the play", "tess_test", "uniforms only: no draw uses the program"},
    {"the play", "water_surface_render_tess", "no pass of the under-water scene"},
    {"the play", "tessDisplayProgram", "no pass of the under-water scene"},
    {"the play", "godray_blur_name_tess", "no pass of the under-water scene"},
    {"the play", "tessLightRender", "uniforms only: no draw uses the program"},
    {"the play", "tessStaticMeshRender", "no pass of the under-water scene"},
    {"the play", "tessStaticMeshLightRender", "made current for its output binding, never drawn"},
    {"the play", "renderCurveNoTessProgram", "no pass of the under-water scene"},
    {"the play", "kalsera_display", "nothing in the space scene draws with it"},
    {"the play", "tunnel_display_program", "nothing in the tunnel draws with it"},
    {"the play", "particle_city_light_render..", "nothing in the tunnel draws with it"},
    {"the play", "final_display", "no pass of the final scene draws with it"},
    // Operations no caller of the play uses.
    {"the play", "mCityAuthorLogoProgramName", "the city logo operation has no caller"},
    {"the play", "billboard_lens_city", "the lens-flare operation has no caller"},
    {"the play", "render_particle_cloud_kalsera", "the space scene's cloud draw has no caller"},
    {"the play", "particle_cloud_kalsera_move", "the space scene's cloud step has no caller"},
    {"the play", "kalsera_surface_program_asd", "the space scene's ribbon draw has no caller"},
    // The forward scene's blur is built and applied by no pass; the marching renderer's own
    // program draws nothing (its draws take their caller's program).
    {"ForwardShadingScene", "gaus_blur_1_pass", "the scene's blur is applied by no pass"},
    {"ForwardShadingScene", "gaus_blur_1_pass_reach0", "the scene's blur is applied by no pass"},
    {"ForwardShadingScene", "gaus_blur_1_pass_reach1", "the scene's blur is applied by no pass"},
    {"ForwardShadingScene", "gaus_blur_1_pass_reach2", "the scene's blur is applied by no pass"},
    {"ForwardShadingScene", "dmt_render", "nothing draws with the marching renderer's own program"},
};

bool matches(const char* pattern, const std::string& name)
{
    const size_t n = std::strlen(pattern);
    if (n && pattern[n - 1] == '*')
        return name.compare(0, n - 1, pattern, n - 1) == 0;
    return name == pattern;
}

// ---------------------------------------------------------------------------------------
// What the programs declare

// The GL type of a GLSL type name, 0 for one this check does not know.
GLenum glslType(const std::string& t)
{
    static const std::map<std::string, GLenum> types = {
        {"float", GL_FLOAT}, {"vec2", GL_FLOAT_VEC2}, {"vec3", GL_FLOAT_VEC3}, {"vec4", GL_FLOAT_VEC4},
        {"int", GL_INT}, {"ivec2", GL_INT_VEC2}, {"ivec3", GL_INT_VEC3}, {"ivec4", GL_INT_VEC4},
        {"uint", GL_UNSIGNED_INT}, {"uvec2", GL_UNSIGNED_INT_VEC2}, {"uvec3", GL_UNSIGNED_INT_VEC3},
        {"uvec4", GL_UNSIGNED_INT_VEC4}, {"bool", GL_BOOL}, {"bvec2", GL_BOOL_VEC2}, {"bvec3", GL_BOOL_VEC3},
        {"bvec4", GL_BOOL_VEC4}, {"mat2", GL_FLOAT_MAT2}, {"mat3", GL_FLOAT_MAT3}, {"mat4", GL_FLOAT_MAT4},
        {"sampler1D", GL_SAMPLER_1D}, {"sampler2D", GL_SAMPLER_2D}, {"sampler3D", GL_SAMPLER_3D},
        {"samplerCube", GL_SAMPLER_CUBE}, {"samplerBuffer", GL_SAMPLER_BUFFER},
        {"sampler2DShadow", GL_SAMPLER_2D_SHADOW}, {"sampler2DArray", GL_SAMPLER_2D_ARRAY},
        {"isampler2D", GL_INT_SAMPLER_2D}, {"usampler2D", GL_UNSIGNED_INT_SAMPLER_2D},
        {"image2D", GL_IMAGE_2D}, {"image3D", GL_IMAGE_3D}, {"imageBuffer", GL_IMAGE_BUFFER},
        {"iimage2D", GL_INT_IMAGE_2D}, {"uimage2D", GL_UNSIGNED_INT_IMAGE_2D},
    };
    auto it = types.find(t);
    return it == types.end() ? 0 : it->second;
}

// A uniform as the program's source declares it.
struct Declared {
    GLenum type = 0;      // 0: a type this check does not know
    bool array = false;
    bool bound = false;   // layout(binding = N): the shader sets it
};

// Every default-block uniform the stage texts declare (members of uniform blocks are set
// by buffers, not by name, and are left out).
std::map<std::string, Declared> declaredUniforms(const ProgramSources& sources)
{
    static const std::set<std::string> qualifiers = {"highp", "mediump", "lowp", "readonly", "writeonly",
                                                     "coherent", "volatile", "restrict"};
    static const std::regex decl(R"(\buniform\b([^;{}]*);)");
    std::map<std::string, Declared> out;
    for (const StageSources& stage : sources.stages) {
        const std::string code = vtest::withoutComments(stage.text);
        for (std::sregex_iterator it(code.begin(), code.end(), decl), end; it != end; ++it) {
            // The layout of the declaration: in the statement before the keyword, past any
            // preprocessor line.
            size_t at = (size_t)it->position(0);
            size_t from = code.find_last_of(";{}", at == 0 ? 0 : at - 1);
            std::string before = code.substr(from == std::string::npos ? 0 : from + 1,
                                             at - (from == std::string::npos ? 0 : from + 1));
            size_t hash = before.rfind('#');
            if (hash != std::string::npos)
                before = before.substr(before.find('\n', hash) == std::string::npos ? before.size()
                                                                                    : before.find('\n', hash));
            const bool bound = std::regex_search(before, std::regex(R"(layout\s*\([^)]*\bbinding\s*=)"));

            std::string rest = (*it)[1].str();
            std::vector<std::string> words;
            std::string type;
            size_t p = 0;
            while (p < rest.size()) {
                while (p < rest.size() && std::isspace((unsigned char)rest[p]))
                    ++p;
                size_t q = p;
                while (q < rest.size() && (std::isalnum((unsigned char)rest[q]) || rest[q] == '_'))
                    ++q;
                if (q == p)
                    break;
                std::string w = rest.substr(p, q - p);
                p = q;
                if (!qualifiers.count(w)) {
                    type = w;
                    break;
                }
            }
            // The declarators: "a", "b[4]", "c = 1.0", separated by commas.
            std::string list = rest.substr(p);
            size_t start = 0;
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                std::string d = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                start = comma == std::string::npos ? list.size() + 1 : comma + 1;
                d = d.substr(0, d.find('='));
                const bool array = d.find('[') != std::string::npos;
                d = d.substr(0, d.find('['));
                d.erase(std::remove_if(d.begin(), d.end(), [](char c) { return std::isspace((unsigned char)c); }),
                        d.end());
                if (d.empty())
                    continue;
                Declared& u = out[d];
                u.type = glslType(type);
                u.array = array;
                u.bound = u.bound || bound;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The record of a run

// The draws and dispatches, hooked through the GL loader's pointers, so that every program
// that draws is seen, whichever way the code made it current (a program made current only
// to take a uniform, say at its build, is not drawn).
std::set<GLuint>* s_drawn = nullptr;
GLuint s_current = 0;
PFNGLUSEPROGRAMPROC s_useProgram = nullptr;
PFNGLDRAWARRAYSPROC s_drawArrays = nullptr;
PFNGLDRAWELEMENTSPROC s_drawElements = nullptr;
PFNGLDRAWELEMENTSINSTANCEDPROC s_drawElementsInstanced = nullptr;
PFNGLDISPATCHCOMPUTEPROC s_dispatchCompute = nullptr;
void drawn()
{
    if (s_drawn && s_current)
        s_drawn->insert(s_current);
}
void APIENTRY watchUseProgram(GLuint program)
{
    s_current = program;
    s_useProgram(program);
}
void APIENTRY watchDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    drawn();
    s_drawArrays(mode, first, count);
}
void APIENTRY watchDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    drawn();
    s_drawElements(mode, count, type, indices);
}
void APIENTRY watchDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei n)
{
    drawn();
    s_drawElementsInstanced(mode, count, type, indices, n);
}
void APIENTRY watchDispatchCompute(GLuint x, GLuint y, GLuint z)
{
    drawn();
    s_dispatchCompute(x, y, z);
}

struct Record {
    std::vector<UniformSend> sends;
    std::vector<ProgramSources> built;
    std::set<GLuint> drawn;

    void startLogs()
    {
        setUniformLog(&sends);
        setProgramSourceLog(&built);
    }
    // Needs the GL context: the loader resolves a pointer at its first call, so each is
    // called once before it is taken.
    void startWatchingDraws()
    {
        if (s_useProgram)
            return;
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        glUseProgram((GLuint)current);
        glDrawArrays(GL_POINTS, 0, 0);
        glDrawElements(GL_POINTS, 0, GL_UNSIGNED_INT, nullptr);
        glDrawElementsInstanced(GL_POINTS, 0, GL_UNSIGNED_INT, nullptr, 0);
        glDispatchCompute(0, 0, 0);
        while (glGetError() != GL_NO_ERROR) {
        }
        s_current = (GLuint)current;
        s_useProgram = epoxy_glUseProgram;
        s_drawArrays = epoxy_glDrawArrays;
        s_drawElements = epoxy_glDrawElements;
        s_drawElementsInstanced = epoxy_glDrawElementsInstanced;
        s_dispatchCompute = epoxy_glDispatchCompute;
        epoxy_glUseProgram = watchUseProgram;
        epoxy_glDrawArrays = watchDrawArrays;
        epoxy_glDrawElements = watchDrawElements;
        epoxy_glDrawElementsInstanced = watchDrawElementsInstanced;
        epoxy_glDispatchCompute = watchDispatchCompute;
        s_drawn = &drawn;
    }
    void stop()
    {
        setUniformLog(nullptr);
        setProgramSourceLog(nullptr);
        if (s_useProgram) {
            epoxy_glUseProgram = s_useProgram;
            epoxy_glDrawArrays = s_drawArrays;
            epoxy_glDrawElements = s_drawElements;
            epoxy_glDrawElementsInstanced = s_drawElementsInstanced;
            epoxy_glDispatchCompute = s_dispatchCompute;
        }
        s_useProgram = nullptr;
        s_drawn = nullptr;
    }
    ~Record() { stop(); }
};

// The programs of a run by GL name: the registered name and what its source declares.
struct ProgramInfo {
    std::string name;
    std::map<std::string, Declared> declared;
};

std::map<GLuint, ProgramInfo> knownPrograms(GLContext* gl, const std::vector<ProgramSources>& built)
{
    std::map<GLuint, ProgramInfo> out;
    for (const ProgramSources& s : built)
        if (GLContext::Program* p = gl->getProgram(s.name.c_str()))
            out[p->getHandle()] = ProgramInfo{s.name, declaredUniforms(s)};
    return out;
}

// "a[3]" -> ("a", 3); "a" -> ("a", -1).
std::pair<std::string, int> splitElement(const std::string& name)
{
    size_t b = name.find('[');
    if (b == std::string::npos)
        return {name, -1};
    return {name.substr(0, b), std::atoi(name.c_str() + b + 1)};
}

// A send of `sent` fits a uniform of `declared`: the same type, or a bool set by an int,
// unsigned or float call of its size (the GL rule for booleans).
bool fits(GLenum sent, GLenum declared)
{
    if (sent == declared)
        return true;
    const GLenum bools[] = {GL_BOOL, GL_BOOL_VEC2, GL_BOOL_VEC3, GL_BOOL_VEC4};
    const GLenum ints[] = {GL_INT, GL_INT_VEC2, GL_INT_VEC3, GL_INT_VEC4};
    const GLenum uints[] = {GL_UNSIGNED_INT, GL_UNSIGNED_INT_VEC2, GL_UNSIGNED_INT_VEC3, GL_UNSIGNED_INT_VEC4};
    const GLenum floats[] = {GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4};
    for (int i = 0; i < 4; ++i)
        if (declared == bools[i])
            return sent == ints[i] || sent == uints[i] || sent == floats[i];
    return false;
}

std::string typeName(GLenum t)
{
    char s[16];
    std::snprintf(s, sizeof s, "0x%04X", (unsigned)t);
    return s;
}

// The checks of the file's opening comment over one run. `owned` are the programs the
// owner built that its frames must draw.
void checkRun(GLContext* gl, const Record& rec, const std::string& owner, const std::vector<std::string>& owned)
{
    std::vector<std::string> faults;
    const std::map<GLuint, ProgramInfo> programs = knownPrograms(gl, rec.built);
    std::map<GLuint, std::map<std::string, vtest::ActiveUniform>> active;
    auto activeOf = [&](GLuint p) -> const std::map<std::string, vtest::ActiveUniform>& {
        auto it = active.find(p);
        if (it == active.end())
            it = active.emplace(p, vtest::activeUniforms(p)).first;
        return it->second;
    };

    // Every send.
    std::set<std::pair<GLuint, std::string>> sent;
    std::set<std::pair<std::string, std::string>> leftOutUsed;
    std::set<std::string> reported;
    for (const UniformSend& s : rec.sends) {
        auto report = [&](const std::string& f) {
            if (reported.insert(f).second)
                faults.push_back(f);
        };
        auto known = programs.find(s.program);
        if (s.program == 0) {
            report("\"" + s.name + "\" sent to no program (a null program)");
            continue;
        }
        if (known == programs.end()) {
            report("\"" + s.name + "\" sent to program " + std::to_string(s.program) + ", which no loader built");
            continue;
        }
        const std::string& prog = known->second.name;
        const std::string what = prog + " \"" + s.name + "\"";
        if (s.current != s.program)
            report(what + " sent while another program is current");
        const std::pair<std::string, int> element = splitElement(s.name);
        sent.insert({s.program, element.first});
        const std::map<std::string, vtest::ActiveUniform>& act = activeOf(s.program);
        auto a = act.find(element.first);
        if (a != act.end()) {
            if (!fits(s.type, a->second.type))
                report(what + " sent as " + typeName(s.type) + ", declared " + typeName(a->second.type) +
                       (a->second.type >= GL_SAMPLER_1D && s.type == GL_INT ? " (a sampler: sendSampler)" : ""));
            if ((s.count > 1 || element.second >= 0) && !a->second.array)
                report(what + " sent as an array, declared as one value");
            continue;
        }
        auto d = known->second.declared.find(element.first);
        if (d == known->second.declared.end()) {
            bool listed = false;
            for (const LeftUniform& l : LeftOuts)
                if (prog == l.program && matches(l.uniform, s.name)) {
                    listed = true;
                    leftOutUsed.insert({l.program, l.uniform});
                }
            if (!listed)
                report(what + ": the program declares no such uniform");
            continue;
        }
        // Declared but not read: the shader leaves it out, GL skips the send.
        if (d->second.type && !fits(s.type, d->second.type))
            report(what + " sent as " + typeName(s.type) + ", declared " + typeName(d->second.type));
    }

    // Every program drawn, every active uniform of it.
    std::set<std::pair<std::string, std::string>> defaultsUsed;
    for (GLuint p : rec.drawn) {
        auto known = programs.find(p);
        if (known == programs.end()) {
            faults.push_back("program " + std::to_string(p) + " was drawn, but no loader built it");
            continue;
        }
        const ProgramInfo& info = known->second;
        for (const auto& a : activeOf(p)) {
            if (sent.count({p, a.first}))
                continue;
            auto d = info.declared.find(a.first);
            if (d != info.declared.end() && d->second.bound)
                continue;
            bool listed = false;
            for (const LeftUniform& l : LeftAtDefaults)
                if (info.name == l.program && a.first == l.uniform) {
                    listed = true;
                    defaultsUsed.insert({l.program, l.uniform});
                }
            if (!listed)
                faults.push_back(info.name + " \"" + a.first + "\" (" + typeName(a.second.type) +
                                 ") is active but never sent");
        }
    }
    // A list entry of a program drawn here, or sent to, must still be needed.
    std::set<std::string> drawnNames, sentNames;
    for (GLuint p : rec.drawn) {
        auto known = programs.find(p);
        if (known != programs.end())
            drawnNames.insert(known->second.name);
    }
    for (const UniformSend& s : rec.sends) {
        auto known = programs.find(s.program);
        if (known != programs.end())
            sentNames.insert(known->second.name);
    }
    for (const LeftUniform& l : LeftAtDefaults)
        if (drawnNames.count(l.program) && !defaultsUsed.count({l.program, l.uniform}))
            faults.push_back(std::string(l.program) + " \"" + l.uniform +
                             "\" is listed as left at its default, but is sent or not active: drop it from the list");
    for (const LeftUniform& l : LeftOuts)
        if (sentNames.count(l.program) && !leftOutUsed.count({l.program, l.uniform}))
            faults.push_back(std::string(l.program) + " \"" + l.uniform +
                             "\" is listed as left out by its shaders, but is declared or not sent: drop it from the list");

    // Every program the owner built is drawn.
    for (const std::string& name : owned) {
        bool listed = false;
        for (const NotDrawn& n : NotDrawnPrograms)
            listed |= owner == n.owner && name == n.program;
        if (drawnNames.count(name) && listed)
            faults.push_back(name + " is listed as not drawn, but is: drop it from the list");
        else if (!drawnNames.count(name) && !listed)
            faults.push_back(name + " is built but never drawn");
    }

    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    std::printf("%zu sends to %zu programs, %zu programs drawn, %zu faults\n", rec.sends.size(), programs.size(),
                rec.drawn.size(), faults.size());
}

// The names of built programs [first, end) of the record, once each.
std::vector<std::string> builtNames(const Record& rec, size_t first, size_t end)
{
    std::vector<std::string> out;
    for (size_t i = first; i < end && i < rec.built.size(); ++i)
        if (std::find(out.begin(), out.end(), rec.built[i].name) == out.end())
            out.push_back(rec.built[i].name);
    return out;
}

// ---------------------------------------------------------------------------------------
// The play

// The five scenes as the application builds them, on its window, target and camera, with
// the draws watched from their construction on.
Record* s_playRecord = nullptr;

void installRecordedScenes(App& app)
{
    GLContext* gl = app.window.getGL();
    Vec2i size = app.window.getSize();
    s_playRecord->startWatchingDraws();
    ParticleLogoSDF* logo = new ParticleLogoSDF(gl, 20, app.sharedTarget, size.x, size.y, &app.camera);
    TessellationTestScene* tess = new TessellationTestScene(&app.camera, "tess_test", gl, size.x, size.y, app.sharedTarget);
    SpaceScene* space = new SpaceScene(gl, size.x, size.y, app.sharedTarget, &app.camera);
    TunnelScene* tunnel = new TunnelScene(gl, size.x, size.y, app.sharedTarget, &app.camera, tess);
    app.logoScene = logo;
    app.tessScene = tess;
    app.spaceScene = space;
    app.tunnelScene = tunnel;
    app.finalScene = new FinalScene(gl, size.x, size.y, app.sharedTarget, &app.camera, tunnel, tess, logo);
}

// The play: the application with its five scenes, the bloom, the blurs and the tone mapper,
// drawing a frame at each row of the warm-up's table (every set of draws the play makes:
// each scene, the passes a track turns on, the overlays), and one a little after each,
// where the particles have moved and the histories are taken.
TEST(PlayUniforms, EverySendFitsItsProgramAndEveryActiveUniformIsSent)
{
    // A small desktop of its own: the application goes full screen on it.
    vtest::XServer xserver(320, 180);
    ASSERT_TRUE(xserver.ok());
    vtest::ScopedEnv display("DISPLAY", xserver.name().c_str());
    // The committed tracks: the rows are those the play draws.
    vtest::Sandbox sandbox;
    ASSERT_TRUE(sandbox.linkCommittedTracks());
    vtest::ScopedCwd cwd(sandbox.path);

    Record record;
    s_playRecord = &record;
    record.startLogs();
    App::s_installTestScenes = installRecordedScenes;
    App* app = new App;   // built, not warmed: no warm rows to draw again before a cut
    App::s_installTestScenes = nullptr;
    GLContext* gl = app->window.getGL();
    App::s_testFrameSeconds = 1.0f / 30.0f;
    const std::vector<WarmRow> rows = sceneWarmRows(frameKeyAtRow);
    for (const WarmRow& r : rows)
        for (F64 row : {r.row, r.row + 2.5}) {
            bassTestSetPosition(app->music, row / SyncRowsPerSecond);
            app->render(gl);
        }
    App::s_testFrameSeconds = 0.0f;
    record.stop();
    s_playRecord = nullptr;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_GT(rows.size(), 10u);
    checkRun(gl, record, "the play", builtNames(record, 0, record.built.size()));
    // The application and its scenes live to the process end, as in the program.
    static std::vector<const void*>* s_live = new std::vector<const void*>;
    s_live->push_back(app);
}

// ---------------------------------------------------------------------------------------
// The unsequenced scenes and filters

const Vec2i Size(64, 36);

struct UnsequencedCase {
    const char* name;
    // Builds the class (and whatever fills its slots), draws its frames and checks them
    // while the class still lives.
    std::function<void(vtest::UnsequencedOwner&, const std::function<void()>& check)> run;
};

void twoFrames(vtest::UnsequencedOwner& owner, Scene& s)
{
    for (int i = 0; i < 2; ++i) {
        owner.bindTarget();
        owner.frame(s);
    }
}

const UnsequencedCase UnsequencedCases[] = {
    {"BrightPassFilter",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         BrightPassFilter f(owner.gl, Size);
         f.inImage = owner.floatTexture(Size);
         f.outImage = owner.floatTexture(Size / 2);
         twoFrames(owner, f);
         check();
     }},
    {"BloomFilter",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         BloomFilter f(owner.gl, Size, owner.floatTexture(Size));
         f.readImage = owner.floatTexture(Size);
         f.writeImage = owner.floatTexture(Size);
         f.outImage = owner.floatTexture(Size);
         twoFrames(owner, f);
         check();
     }},
    {"ProceduralTextureScene",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         ProceduralTextureScene s("shaders/raymarch/proc_hull_plates.glsl", owner.gl, Vec2i(16, 16),
                                  owner.floatTexture(Vec2i(16, 16)));
         s.renderToTexture(*owner.window, owner.camera);
         twoFrames(owner, s);
         check();
     }},
    {"RayMarchScene",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         ProceduralTextureScene plates("shaders/raymarch/proc_hull_plates.glsl", owner.gl, Vec2i(16, 16),
                                       owner.floatTexture(Vec2i(16, 16)));
         RayMarchScene s("shaders/raymarch/sdf_reliquary.glsl", owner.gl);
         s.procTex[3] = &plates;
         twoFrames(owner, s);
         // The march of a small volume, with its compute programs.
         s.volumeSize = Vec3i(8, 8, 8);
         s.cubeLength = 1.0f;
         owner.act(s, ActionCode_MarchVolume);
         check();
     }},
    {"ForwardShadingScene",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         const GLuint noBvh[4] = {0, 0, 0, 0};
         ParticleSystem particles(owner.gl, noBvh, "shaders/shading_comparison/particle_swirl.glsl", 64, Vec3f(0.0f));
         ParticleSystem marched(owner.gl, noBvh, "shaders/shading_comparison/particle_swirl.glsl", 64, Vec3f(0.0f));
         particles.setState(1.0f, 0.0f, 0.5f, true);   // the move step
         marched.setState(0.0f, 1.0f, 0.5f, true);     // the scene step
         ForwardShadingScene s("forward_shading", owner.gl, Size.x, Size.y);
         s.mesh = importMesh("assets/lantern/lantern.obj");
         ASSERT_NE(s.mesh, nullptr);
         s.marchingRenderer = new MarchingTetrahedraRenderer(owner.gl, Vec4f(-4.0f, -1.0f, -4.0f, 0.125f),
                                                             "shaders/tetrahedra_march/dmt_blob.glsl");
         s.particles = &particles;
         s.marchedParticles = &marched;
         twoFrames(owner, s);
         s.showMarchedMesh = false;   // the marched particles in place of the marched mesh
         twoFrames(owner, s);
         check();
     }},
    {"HeightMapScene",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         HeightMapScene s("shaders/raymarch/sdf_terrain.glsl", "assets/heightmap/terrain.png", owner.gl);
         twoFrames(owner, s);
         s.gridSize = Vec2i(4, 3);
         s.triangulate(owner.gl);
         check();
     }},
    {"NBodyTest",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         NBodyTest s(owner.gl, Size.x, Size.y);
         twoFrames(owner, s);
         check();
     }},
    {"ParticleModelNBodyScene",
     [](vtest::UnsequencedOwner& owner, const std::function<void()>& check) {
         ParticleModelNBodyScene s("assets/lantern/lantern.obj", owner.gl);
         twoFrames(owner, s);
         check();
     }},
};

class UnsequencedUniforms : public ::testing::TestWithParam<size_t> {};

TEST_P(UnsequencedUniforms, EverySendFitsItsProgramAndEveryActiveUniformIsSent)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Size);
    Record record;
    record.startLogs();
    record.startWatchingDraws();
    UnsequencedCases[GetParam()].run(owner, [&] {
        record.stop();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        checkRun(owner.gl, record, UnsequencedCases[GetParam()].name, builtNames(record, 0, record.built.size()));
    });
}

INSTANTIATE_TEST_SUITE_P(Classes, UnsequencedUniforms,
                         ::testing::Range((size_t)0, sizeof(UnsequencedCases) / sizeof(UnsequencedCases[0])),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(UnsequencedCases[i.param].name);
                         });

} // namespace
