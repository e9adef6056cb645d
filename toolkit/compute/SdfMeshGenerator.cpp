/*
 * Builds a mesh from a distance-field shader on demand. The constructor makes the counts and
 * block-sum buffers, sets up the prefix scan and compiles the four library units once. Each
 * generate call checks the grid, links a fresh program around the field's unit, runs the count
 * pass, scans the counts, reads the total and runs the emit pass into a new vertex buffer.
 * compileUnit is the compile step shared by library and field units, and declaredGradientBound
 * pulls the field's bound out of its text. The counts buffer is shared across calls, so
 * clearCounts runs before every count pass.
 */
#include "toolkit/compute/SdfMeshGenerator.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace FW {

namespace {

// One compute unit from a file; name is what a failure reports ("" for the library units).
// With the program source log on, its text is appended to record.
GLuint compileUnit(const std::string& path, const std::string& name, std::vector<StageSources>& record,
                   F32* bound = nullptr)
{
    // When bound is given (only for the field's unit), it comes from the same text that is
    // compiled, so it always matches the code the program runs.
    String text = readSourceFile(path);
    if (bound)
        *bound = declaredGradientBound(text.getPtr());
    // An empty text with an error pending is treated as an unreadable file and ends the program;
    // an empty text with no error goes on to compile.
    const char* pending = getError();
    if (std::strlen(text.getPtr()) == 0 && pending) {
        FW::printf("Could not compile shader %s:\n%s\n", name.c_str(), pending);
        clearError();
        fail("Fatal, need a shader to draw!");
    }
    // Each unit is its own stage source, so each takes the prologue.
    std::vector<ShaderText> texts;
    // texts is only filled while the log is on; the pointer is cleared right after the compile
    // because texts goes out of scope at return.
    if (programSourceLog())
        setShaderTextLog(&texts);
    String err;
    GLuint shader = compileShader(GL_COMPUTE_SHADER, text, err);
    setShaderTextLog(nullptr);
    if (!shader) {
        FW::printf("Could not compile shader %s:\n%s\n", name.c_str(), err.getPtr());
        fail("Fatal, need a shader to draw!");
    }
    // Every text captured for this unit is recorded under this unit's path, in compile order.
    for (ShaderText& t : texts)
        record.push_back(StageSources{t.type, {path}, std::move(t.text)});
    return shader;
}

} // namespace

F32 declaredGradientBound(const char* source)
{
    static const char key[] = "MARCH_GRADIENT_BOUND";
    // Walks the source a line at a time: strchr finds the next newline and the step moves past it,
    // stopping at the terminating zero or when no newline is left.
    for (const char* line = source; line && *line; line = std::strchr(line, '\n'), line = line ? line + 1 : line) {
        const char* c = line;
        while (*c == ' ' || *c == '\t')
            ++c;
        if (std::strncmp(c, "#define", 7) != 0)
            continue;
        c += 7;
        while (*c == ' ' || *c == '\t')
            ++c;
        // The key must be followed by a space or tab, so a longer name such as
        // MARCH_GRADIENT_BOUND_MAX, or a bare define with no value, never matches.
        if (std::strncmp(c, key, sizeof(key) - 1) != 0 || (c[sizeof(key) - 1] != ' ' && c[sizeof(key) - 1] != '\t'))
            continue;
        // strtof skips leading blanks and parses what follows: "#define MARCH_GRADIENT_BOUND 1.5"
        // gives 1.5, while "-2", "inf", "nan" or no number at all give 0. The first matching line
        // decides, even when it yields 0.
        F32 g = std::strtof(c + sizeof(key) - 1, nullptr);
        return (g > 0.0f && std::isfinite(g)) ? g : 0.0f;
    }
    return 0.0f;
}

SdfMeshGenerator::SdfMeshGenerator(GLContext* gl)
{
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    countsBuffer = buffers[0];
    blockSumsBuffer = buffers[1];
    // The counts buffer holds the scan's whole value range, zeroed, and the block-sums buffer the
    // 1,025 entries the scan writes; both reuse the one zero vector.
    std::vector<S32> zeros(PrefixScanMaxValues, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, countsBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)zeros.size() * 4, zeros.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, blockSumsBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, PrefixScanBlockSumsCount * 4, zeros.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // The scan programs and the library units must exist before the first generate.
    initPrefixScan(gl, PrefixScanFile, PrefixBlockAddFile);
    compileLibraryShaders();
}

SdfMeshGenerator::~SdfMeshGenerator()
{
    GLuint buffers[2] = {countsBuffer, blockSumsBuffer};
    glDeleteBuffers(2, buffers);
    // Ids still 0 are skipped; meshes handed out by generate are not freed here.
    for (GLuint s : {declShader, noiseShader, hgSdfShader, marchShader})
        if (s)
            glDeleteShader(s);
}

void SdfMeshGenerator::compileLibraryShaders()
{
    libraryTexts.clear();
    declShader = compileUnit("shaders/geometry_generation/decl.glsl", "", libraryTexts);
    noiseShader = compileUnit("shaders/geometry_generation/noise.glsl", "", libraryTexts);
    hgSdfShader = compileUnit("shaders/geometry_generation/hg_sdf.glsl", "", libraryTexts);
    marchShader = compileUnit("shaders/geometry_generation/march.glsl", "", libraryTexts);
}

GLuint SdfMeshGenerator::linkProgram(const std::string& sdfFile)
{
    GLuint program = glCreateProgram();
    F32 bound = 0.0f;
    // A copy, so the log entry for this program lists the library texts followed by the field's,
    // while libraryTexts keeps only the library ones.
    std::vector<StageSources> units = libraryTexts;
    GLuint field = compileUnit(sdfFile, sdfFile, units, &bound);
    if (std::vector<ProgramSources>* log = programSourceLog())
        log->push_back(ProgramSources{sdfFile, units});
    for (GLuint s : {declShader, noiseShader, hgSdfShader, marchShader, field})
        glAttachShader(program, s);
    glLinkProgram(program);
    glDeleteShader(field);   // stays attached until the program goes
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log((size_t)len + 1, 0);
        glGetProgramInfoLog(program, len, nullptr, log.data());
        FW::printf("Could not link shader %s:\nglLinkProgram() failed!\n\n%s\n", sdfFile.c_str(), log.data());
        fail("Fatal, need a shader to draw!");
    }
    // Sent while the new program is current, and the caller's program made current again.
    GLint previous = 0;
    // Setting a uniform by name needs the program current, so the caller's current program is
    // saved and restored around it.
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
    sendUniform1f(program, "marchGradientBound", bound);
    glUseProgram((GLuint)previous);
    FW::printf("linked\n");
    return program;
}

void SdfMeshGenerator::clearCounts()
{
    // Zeroes all 1,048,576 counts so values left by an earlier, larger grid do not enter this
    // call's scan, which covers kSdfScanLength values.
    std::vector<S32> zeros(PrefixScanMaxValues, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, countsBuffer);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)zeros.size() * 4, zeros.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

void SdfMeshGenerator::release(GeneratedMesh& mesh)
{
    if (mesh.vbo)
        glDeleteBuffers(1, &mesh.vbo);
    if (mesh.vao)
        glDeleteVertexArrays(1, &mesh.vao);
    // With the ids zeroed, a second release on the same mesh skips both deletes.
    mesh.vao = mesh.vbo = 0;
    mesh.vertexCount = 0;
}

bool SdfMeshGenerator::generate(GLContext* gl, const SdfMeshRequest& request, GeneratedMesh& out)
{
    // The payload is copied before any check, so a refused request still carries it back.
    std::memcpy(out.payload, request.payload, sizeof(out.payload));
    out.vao = out.vbo = 0;
    out.vertexCount = 0;
    const Vec3i n = request.numCubes;
    // Counted in S64: a 2,000-cube axis gives 8,000,000,000 cubes, beyond S32, and is still
    // refused here.
    const S64 cubes = (S64)n.x * (S64)n.y * (S64)n.z;
    if (n.x <= 0 || n.y <= 0 || n.z <= 0 || cubes > kSdfMaxCubes) {
        FW::printf("SdfMeshGenerator: a grid of %d x %d x %d cubes is refused (from 1 to %lld cubes in all)\n", n.x,
                   n.y, n.z, (long long)kSdfMaxCubes);
        return false;
    }
    // Written negated so that a NaN size fails the test too.
    if (!(request.cubeSize > 0.0f) || !std::isfinite(request.cubeSize)) {
        FW::printf("SdfMeshGenerator: a cube size of %g is refused\n", (double)request.cubeSize);
        return false;
    }

    clearCounts();
    GLuint program = linkProgram(request.sdfFile);
    glUseProgram(program);
    sendUniform4f(program, "cubeInfo", Vec4f(request.origin, request.cubeSize));
    sendUniform1i(program, "isPrefixSumPass", 1);
    sendUniform3i(program, "numCubes", n);
    // Rounds each axis up to whole groups of four cubes: 10 cubes give (10 + 3) / 4 = 3 groups,
    // covering 12.
    const GLuint gx = (GLuint)(n.x + 3) / 4, gy = (GLuint)(n.y + 3) / 4, gz = (GLuint)(n.z + 3) / 4;
    // Binding 2 stays set through the scan, which only changes bindings 0 and 1, so the emit pass
    // reads the scanned offsets from it.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, countsBuffer);
    glDispatchCompute(gx, gy, gz);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    // Scans kSdfScanLength values whatever the grid size; only the first cubes of them are read
    // back as the total.
    prefixScanInPlace(gl, countsBuffer, blockSumsBuffer, kSdfScanLength);
    S32 total = readScanTotal(gl, blockSumsBuffer, (S32)cubes);
    // Every cube emits whole triangles, at most 36 vertices; anything else is damage.
    total = total < 0 ? 0 : total - total % 3;
    // Caps the buffer at what the cubes could ever emit; 36 × 262,144 fits S32, so the cast holds.
    if (total > 36 * cubes)
        total = (S32)(36 * cubes);
    // With no surface, the program is deleted and out keeps no GL objects.
    if (total == 0) {
        FW::printf("SdfMeshGenerator: %s has no surface in the grid\n", request.sdfFile.c_str());
        glUseProgram(0);
        glDeleteProgram(program);
        return false;
    }
    out.vertexCount = total;

    glGenVertexArrays(1, &out.vao);
    glBindVertexArray(out.vao);
    glGenBuffers(1, &out.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, out.vbo);
    // 32 bytes per vertex, matching GeneratedMesh's layout: position at byte 0, normal at byte 16.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)total * 32, nullptr, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, (const void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, (const void*)16);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);

    // The scan leaves the block-add program current, so the march program is made current again
    // before its emit uniform is sent.
    glUseProgram(program);
    sendUniform1i(program, "isPrefixSumPass", 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, out.vbo);
    glDispatchCompute(gx, gy, gz);
    // The vertex-attribute bit is needed because the buffer is read next as vertex data, which the
    // storage barrier alone does not cover.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
    // Unbound so the returned mesh's buffer and the counts stay attached to no storage binding.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, 0);
    glUseProgram(0);
    glDeleteProgram(program);
    return true;
}

} // namespace FW
