/*
 * Reads shader sources from files, joins each stage's files in order, and builds a program through
 * the GLContext::Program wrapper. The program is registered with the context under the given name,
 * and a failed compile or link ends in FW::fail. While a source log is set with
 * setProgramSourceLog, each build also captures the text the wrapper compiled, through
 * setShaderTextLog. It appends one record per program, pairing each stage's files with that text.
 * The overloads that take single paths wrap each path in a one-element ShaderFiles.
 */
#include "toolkit/render/ProgramLoader.hpp"
#include "platform/File.hpp"
#include <cstring>
#include <utility>

namespace FW {

String readSourceFile(const std::string& path)
{
    std::vector<U8> bytes;
    // An unreadable file gives an empty String, so its stage reaches the compiler with no text.
    if (!readWholeFile(path, bytes))
        return String();
    // A zero byte after the text, so the string ends at the first zero in the file too.
    bytes.push_back(0);
    return String((const char*)bytes.data());
}

// The log is stored as given and written on every later load while it is set. The vector must
// outlive those loads.
static std::vector<ProgramSources>* s_sourceLog = nullptr;

void setProgramSourceLog(std::vector<ProgramSources>* log) { s_sourceLog = log; }
std::vector<ProgramSources>* programSourceLog() { return s_sourceLog; }

namespace {

String joinSources(const ShaderFiles& files)
{
    String source;
    // Files are joined with nothing in between, so each file must end where the next one can
    // begin. An empty list gives an empty source.
    for (const std::string& f : files)
        source += readSourceFile(f);
    return source;
}

// Pairs a stage type with its files, so that the captured texts can be matched back to their files
// by type.
struct StageFiles {
    GLenum type;
    ShaderFiles files;
};

// The wrapper reports a failed compile or link by throwing; here it becomes the fatal
// stop with the program's name and the compiler log.
template <class Build>
GLContext::Program* buildAndRegister(GLContext* gl, const std::string& name, const std::vector<StageFiles>& stages,
                                     Build&& build)
{
    // The capture target is a local vector. It is cleared from the wrapper on both the success
    // path and the failure path, so the global never points at this vector after it is gone.
    std::vector<ShaderText> texts;
    if (s_sourceLog)
        setShaderTextLog(&texts);
    GLContext::Program* prog = nullptr;
    try {
        prog = build();
        setShaderTextLog(nullptr);
        gl->setProgram(name.c_str(), prog);
    } catch (const GLContext::Program::ShaderCompilationException& e) {
        setShaderTextLog(nullptr);
        FW::printf("Could not compile shader %s:\n%s\n", name.c_str(), e.msg.getPtr());
        // A missing source file shows up only as an empty stage in the compiler log; the
        // pending error names the file.
        if (const char* pending = FW::getError())
            FW::printf("%s\n", pending);
        FW::fail("Fatal, need a shader to draw!");
    }
    if (s_sourceLog) {
        // Stages appear in the order the wrapper captured them. A captured text whose type matches
        // no listed stage is dropped. The text is moved out of the local vector, which is
        // discarded afterwards.
        ProgramSources record{name, {}};
        for (ShaderText& t : texts)
            for (const StageFiles& s : stages)
                if (s.type == t.type)
                    record.stages.push_back(StageSources{t.type, s.files, std::move(t.text)});
        s_sourceLog->push_back(std::move(record));
    }
    return prog;
}

} // namespace

GLContext::Program* loadProgram(GLContext* gl, const ShaderFiles& vertexFiles, const ShaderFiles& fragmentFiles,
                                const std::string& name)
{
    // The sources are read before the build. The lambda captures them by reference and runs inside
    // buildAndRegister, before these locals go away.
    String vs = joinSources(vertexFiles);
    String fs = joinSources(fragmentFiles);
    return buildAndRegister(gl, name, {{GL_VERTEX_SHADER, vertexFiles}, {GL_FRAGMENT_SHADER, fragmentFiles}},
                            [&] { return new GLContext::Program(vs, fs, true); });
}

GLContext::Program* loadProgram(GLContext* gl, const std::string& vertexFile, const std::string& fragmentFile,
                                const std::string& name)
{
    return loadProgram(gl, ShaderFiles{vertexFile}, ShaderFiles{fragmentFile}, name);
}

GLContext::Program* loadComputeProgram(GLContext* gl, const ShaderFiles& computeFiles, const std::string& name)
{
    String cs = joinSources(computeFiles);
    return buildAndRegister(gl, name, {{GL_COMPUTE_SHADER, computeFiles}},
                            [&] { return GLContext::Program::createCompute(cs, true); });
}

GLContext::Program* loadComputeProgram(GLContext* gl, const std::string& computeFile, const std::string& name)
{
    return loadComputeProgram(gl, ShaderFiles{computeFile}, name);
}

GLContext::Program* loadTessellationProgram(GLContext* gl, const ShaderFiles& vertexFiles,
                                            const ShaderFiles& tessControlFiles,
                                            const ShaderFiles& tessEvaluationFiles,
                                            const ShaderFiles& fragmentFiles, const std::string& name)
{
    String vs = joinSources(vertexFiles);
    String tcs = joinSources(tessControlFiles);
    String tes = joinSources(tessEvaluationFiles);
    String fs = joinSources(fragmentFiles);
    return buildAndRegister(gl, name,
                            {{GL_VERTEX_SHADER, vertexFiles},
                             {GL_TESS_CONTROL_SHADER, tessControlFiles},
                             {GL_TESS_EVALUATION_SHADER, tessEvaluationFiles},
                             {GL_FRAGMENT_SHADER, fragmentFiles}},
                            [&] { return new GLContext::Program(vs, tcs, tes, fs, true); });
}

GLContext::Program* loadTessellationProgram(GLContext* gl, const std::string& vertexFile,
                                            const std::string& tessControlFile,
                                            const std::string& tessEvaluationFile,
                                            const std::string& fragmentFile, const std::string& name)
{
    return loadTessellationProgram(gl, ShaderFiles{vertexFile}, ShaderFiles{tessControlFile},
                                   ShaderFiles{tessEvaluationFile}, ShaderFiles{fragmentFile}, name);
}

GLContext::Program* loadGeometryProgram(GLContext* gl, const ShaderFiles& vertexFiles,
                                        const ShaderFiles& fragmentFiles, const ShaderFiles& geometryFiles,
                                        const std::string& name)
{
    String vs = joinSources(vertexFiles);
    String fs = joinSources(fragmentFiles);
    String gs = joinSources(geometryFiles);
    // The geometry stage takes points in and gives triangle strips out, with at most 36 vertices.
    // Note that the arguments take the fragment files before the geometry files.
    return buildAndRegister(gl, name,
                            {{GL_VERTEX_SHADER, vertexFiles},
                             {GL_GEOMETRY_SHADER, geometryFiles},
                             {GL_FRAGMENT_SHADER, fragmentFiles}},
                            [&] { return new GLContext::Program(vs, GL_POINTS, GL_TRIANGLE_STRIP, 36, gs, fs, true); });
}

GLContext::Program* loadGeometryProgram(GLContext* gl, const std::string& vertexFile,
                                        const std::string& fragmentFile, const std::string& geometryFile,
                                        const std::string& name)
{
    return loadGeometryProgram(gl, ShaderFiles{vertexFile}, ShaderFiles{fragmentFile}, ShaderFiles{geometryFile},
                               name);
}

GLContext::Program* loadTessGeometryProgram(GLContext* gl, const std::string& vertexFile,
                                            const std::string& tessControlFile,
                                            const std::string& tessEvaluationFile, S32 geomInputType,
                                            S32 geomOutputType, S32 geomVerticesOut,
                                            const std::string& geometryFile, const std::string& fragmentFile,
                                            const std::string& name)
{
    // Each stage here comes from exactly one file, read directly, while the other loaders join
    // file lists.
    String vs = readSourceFile(vertexFile);
    String tcs = readSourceFile(tessControlFile);
    String tes = readSourceFile(tessEvaluationFile);
    String gs = readSourceFile(geometryFile);
    String fs = readSourceFile(fragmentFile);
    return buildAndRegister(gl, name,
                            {{GL_VERTEX_SHADER, {vertexFile}},
                             {GL_TESS_CONTROL_SHADER, {tessControlFile}},
                             {GL_TESS_EVALUATION_SHADER, {tessEvaluationFile}},
                             {GL_GEOMETRY_SHADER, {geometryFile}},
                             {GL_FRAGMENT_SHADER, {fragmentFile}}},
                            [&] {
                                // The geometry input and output types arrive as S32 and are cast
                                // to GLenum for the wrapper.
                                return new GLContext::Program(vs, tcs, tes, (GLenum)geomInputType,
                                                              (GLenum)geomOutputType, geomVerticesOut, gs, fs, true);
                            });
}

} // namespace FW
