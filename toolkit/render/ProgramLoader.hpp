#pragma once
// Building named GL programs from lists of GLSL files. Each stage's files are joined end to
// end, so shared includes (decl, noise, hg_sdf, knobs) can precede a stage's own file; the
// program is registered under its name, which replaces and frees an older one. A program
// that does not build ends the process: nothing can be drawn without it.
#include "platform/GLContext.hpp"
#include <string>
#include <vector>

namespace FW {

// A list of source files of one stage, joined in order.
typedef std::vector<std::string> ShaderFiles;

// The whole file as text (up to its first zero byte). A file that cannot be opened gives
// the empty string and leaves the pending error "Cannot open file '%s' for reading!".
String readSourceFile(const std::string& path);

// Test hook: while set, every program built through these loaders (and every program the
// mesh generator links) is appended with its name and, per stage, the files joined for it
// and the text GL compiled; a stage of several separately compiled units has one entry a
// unit. Null stops recording.
struct StageSources {
    GLenum type;
    ShaderFiles files;
    std::string text;   // with the version line and whatever the wrapper puts in front
};
struct ProgramSources {
    std::string name;
    std::vector<StageSources> stages;
};
void setProgramSourceLog(std::vector<ProgramSources>* log);
std::vector<ProgramSources>* programSourceLog();

// Vertex + fragment.
GLContext::Program* loadProgram(GLContext* gl, const ShaderFiles& vertexFiles,
                                const ShaderFiles& fragmentFiles, const std::string& name);
GLContext::Program* loadProgram(GLContext* gl, const std::string& vertexFile,
                                const std::string& fragmentFile, const std::string& name);

// Compute.
GLContext::Program* loadComputeProgram(GLContext* gl, const ShaderFiles& computeFiles, const std::string& name);
GLContext::Program* loadComputeProgram(GLContext* gl, const std::string& computeFile, const std::string& name);

// Vertex + tessellation control + tessellation evaluation + fragment.
GLContext::Program* loadTessellationProgram(GLContext* gl, const ShaderFiles& vertexFiles,
                                            const ShaderFiles& tessControlFiles,
                                            const ShaderFiles& tessEvaluationFiles,
                                            const ShaderFiles& fragmentFiles, const std::string& name);
GLContext::Program* loadTessellationProgram(GLContext* gl, const std::string& vertexFile,
                                            const std::string& tessControlFile,
                                            const std::string& tessEvaluationFile,
                                            const std::string& fragmentFile, const std::string& name);

// Vertex + geometry (points in, triangle strip out, at most 36 vertices) + fragment.
GLContext::Program* loadGeometryProgram(GLContext* gl, const ShaderFiles& vertexFiles,
                                        const ShaderFiles& fragmentFiles, const ShaderFiles& geometryFiles,
                                        const std::string& name);
GLContext::Program* loadGeometryProgram(GLContext* gl, const std::string& vertexFile,
                                        const std::string& fragmentFile, const std::string& geometryFile,
                                        const std::string& name);

// Vertex + tessellation + geometry (primitive types and vertex count given) + fragment.
GLContext::Program* loadTessGeometryProgram(GLContext* gl, const std::string& vertexFile,
                                            const std::string& tessControlFile,
                                            const std::string& tessEvaluationFile, S32 geomInputType,
                                            S32 geomOutputType, S32 geomVerticesOut,
                                            const std::string& geometryFile, const std::string& fragmentFile,
                                            const std::string& name);

} // namespace FW
