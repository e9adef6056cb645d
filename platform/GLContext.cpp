/*
 * Compiles and links GL shader programs from source strings, keeps named programs owned by a
 * GLContext, and offers helpers for client-side vertex attributes, screen-space labels and error
 * checks. Every stage goes through compileShader, which puts the stage prologue in front of the
 * source. It can also record the final text in a log that the caller sets with setShaderTextLog.
 * The Program constructors build stage lists and pass them through buildOrFail to buildProgram,
 * and a failure then either throws or goes to fail. A count of live contexts gates GL calls in
 * destructors and in checkErrors, and the end of the last context resets the bindless state.
 */
#include "platform/GLContext.hpp"
#include "platform/DriverCheck.hpp"
#include "platform/Window.hpp"
#include <SDL.h>
#include "imgui.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace FW {

namespace {

// checkErrors also returns at once while this is 0, and the count reaching 0 in the destructor
// resets the bindless state.
int s_numContexts = 0;   // GL calls in destructors only while a context exists
// Null unless setShaderTextLog points it at a vector; that vector belongs to the caller and must
// outlive any compile that happens while the pointer is set.
std::vector<ShaderText>* s_shaderTextLog = nullptr;

// Gives the head of a compile failure, e.g. "glCompileShader(GL_VERTEX_SHADER) failed!".
const char* stageName(GLenum type)
{
    switch (type) {
    case GL_VERTEX_SHADER: return "GL_VERTEX_SHADER";
    case GL_FRAGMENT_SHADER: return "GL_FRAGMENT_SHADER";
    case GL_GEOMETRY_SHADER: return "GL_GEOMETRY_SHADER";
    case GL_TESS_CONTROL_SHADER: return "GL_TESS_CONTROL_SHADER";
    case GL_TESS_EVALUATION_SHADER: return "GL_TESS_EVALUATION_SHADER";
    case GL_COMPUTE_SHADER: return "GL_COMPUTE_SHADER";
    default: return "unknown shader type";
    }
}

// Strips and loops fold into their list names, and any type not listed here, plain triangles
// included, gives "triangles".
const char* geometryInputLayout(GLenum t)
{
    switch (t) {
    case GL_POINTS: return "points";
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP: return "lines";
    case GL_LINES_ADJACENCY:
    case GL_LINE_STRIP_ADJACENCY: return "lines_adjacency";
    case GL_TRIANGLES_ADJACENCY:
    case GL_TRIANGLE_STRIP_ADJACENCY: return "triangles_adjacency";
    default: return "triangles";
    }
}

// GLSL outputs exist only as points, line strips and triangle strips, so GL_LINES maps to
// line_strip and every other type to triangle_strip.
const char* geometryOutputLayout(GLenum t)
{
    switch (t) {
    case GL_POINTS: return "points";
    case GL_LINES:
    case GL_LINE_STRIP: return "line_strip";
    default: return "triangle_strip";
    }
}

String shaderLog(GLuint shader)
{
    GLint len = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    // The length counts the terminating null, so 0 or 1 means there is no text.
    if (len <= 1)
        return String();
    std::string log((size_t)len, '\0');
    glGetShaderInfoLog(shader, len, nullptr, &log[0]);
    // Cut at the first null so the terminator written by the call is not kept in the string.
    log.resize(std::strlen(log.c_str()));
    return String(log);
}

// Reads a program's link log the same way shaderLog reads a compile log.
String programLog(GLuint program)
{
    GLint len = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
    if (len <= 1)
        return String();
    std::string log((size_t)len, '\0');
    glGetProgramInfoLog(program, len, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    return String(log);
}

// The driver log follows after a blank line when there is one; with an empty log the message is
// just head.
String failureMessage(const String& head, const String& log)
{
    String msg = head;
    if (!log.isEmpty()) {
        msg += "\n\n";
        msg += log;
    }
    return msg;
}

// Builds one program from (stage, source) pairs; stages with an empty source other than
// vertex, fragment and compute are left out. Returns 0 and sets err on failure.
struct Stage {
    GLenum type;
    String source;
};

GLuint buildProgram(const std::vector<Stage>& stages, String& err)
{
    GLuint program = glCreateProgram();
    std::vector<GLuint> shaders;
    bool ok = true;
    for (const Stage& s : stages) {
        // Vertex, fragment and compute stages are compiled even when empty, so the driver reports
        // the gap instead of the stage being quietly left out.
        bool always = s.type == GL_VERTEX_SHADER || s.type == GL_FRAGMENT_SHADER || s.type == GL_COMPUTE_SHADER;
        if (!always && s.source.isEmpty())
            continue;
        GLuint shader = compileShader(s.type, s.source, err);
        // The first stage that fails ends the loop with err holding its message; the shaders
        // attached so far are still cleaned up below.
        if (!shader) {
            ok = false;
            break;
        }
        glAttachShader(program, shader);
        shaders.push_back(shader);
    }
    if (ok) {
        glLinkProgram(program);
        GLint status = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        if (!status) {
            err = failureMessage("glLinkProgram() failed!", programLog(program));
            ok = false;
        }
    }
    // Shaders are detached and deleted whether or not the link worked, since a linked program no
    // longer needs its shader objects.
    for (GLuint shader : shaders) {
        glDetachShader(program, shader);
        glDeleteShader(shader);
    }
    if (!ok) {
        // On failure the program object is deleted and 0, the value callers test, is returned.
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

String withGeometryLayout(const String& source, GLenum inType, GLenum outType, int verticesOut)
{
    // GL_GEOMETRY_INPUT_TYPE and friends are ARB_geometry_shader4 program parameters, which
    // the compatibility profile of current drivers lacks: the same is said in GLSL instead.
    String s = sprintf("layout(%s) in;\nlayout(%s, max_vertices = %d) out;\n", geometryInputLayout(inType),
                       geometryOutputLayout(outType), verticesOut);
    // The layout lines come before the source, and compileShader later puts the version line in
    // front of the whole text. GL_TRIANGLES, GL_TRIANGLE_STRIP and 3 give "layout(triangles) in;"
    // and "layout(triangle_strip, max_vertices = 3) out;".
    s += source;
    return s;
}

GLuint buildOrFail(const std::vector<Stage>& stages, bool throwOnError)
{
    String err;
    GLuint program = buildProgram(stages, err);
    // With throwOnError the caller can catch the compile or link message as a
    // ShaderCompilationException; without it, the message goes to fail.
    if (!program) {
        if (throwOnError)
            throw GLContext::Program::ShaderCompilationException(err);
        fail("%s", err.getPtr());
    }
    return program;
}

} // namespace

std::string stagePrologue(bool nativeBindless)
{
    // Shader files carry no #version line: every stage starts with this one, the version
    // the driver check asks for.
    std::string p = versionLine() + "\n";
    // The define lets shader code test NATIVE_BINDLESS to pick its path.
    if (nativeBindless)
        p += "#extension GL_ARB_bindless_texture : require\n#define NATIVE_BINDLESS 1\n";
    return p;
}

// Asks hasNativeBindless each time, so every compiled stage matches the running driver.
std::string stagePrologue() { return stagePrologue(hasNativeBindless()); }

GLuint compileShader(GLenum type, const String& source, String& err)
{
    std::string text = stagePrologue() + source.str();
    // The logged text is exactly what the driver receives, prologue included, and it is recorded
    // before compiling so failed stages are logged too.
    if (s_shaderTextLog)
        s_shaderTextLog->push_back(ShaderText{type, text});
    GLuint shader = glCreateShader(type);
    const char* ptr = text.c_str();
    // Passing an explicit length means the driver does not depend on a terminating null.
    GLint len = (GLint)text.size();
    glShaderSource(shader, 1, &ptr, &len);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        err = failureMessage(sprintf("glCompileShader(%s) failed!", stageName(type)), shaderLog(shader));
        // A shader that failed is deleted here, so a caller only ever holds shaders that compiled.
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void setShaderTextLog(std::vector<ShaderText>* log) { s_shaderTextLog = log; }

GLContext::Program::Program(const String& vertexSource, const String& fragmentSource, bool throwOnError)
{
    m_program = buildOrFail({{GL_VERTEX_SHADER, vertexSource}, {GL_FRAGMENT_SHADER, fragmentSource}}, throwOnError);
}

GLContext::Program::Program(const String& vertexSource, GLenum geomInputType, GLenum geomOutputType,
                            int geomVerticesOut, const String& geometrySource, const String& fragmentSource,
                            bool throwOnError)
{
    std::vector<Stage> stages = {{GL_VERTEX_SHADER, vertexSource}};
    // An empty geometry source leaves the stage out, so the layout header is never compiled on its
    // own.
    if (!geometrySource.isEmpty())
        stages.push_back({GL_GEOMETRY_SHADER, withGeometryLayout(geometrySource, geomInputType, geomOutputType, geomVerticesOut)});
    stages.push_back({GL_FRAGMENT_SHADER, fragmentSource});
    m_program = buildOrFail(stages, throwOnError);
}

GLContext::Program::Program(const String& vertexSource, const String& tessControlSource,
                            const String& tessEvalSource, const String& fragmentSource, bool throwOnError)
{
    // buildProgram skips empty tessellation sources, so this constructor also builds a plain
    // vertex and fragment program.
    m_program = buildOrFail({{GL_VERTEX_SHADER, vertexSource},
                             {GL_TESS_CONTROL_SHADER, tessControlSource},
                             {GL_TESS_EVALUATION_SHADER, tessEvalSource},
                             {GL_FRAGMENT_SHADER, fragmentSource}},
                            throwOnError);
}

GLContext::Program::Program(const String& vertexSource, const String& tessControlSource,
                            const String& tessEvalSource, GLenum geomInputType, GLenum geomOutputType,
                            int geomVerticesOut, const String& geometrySource, const String& fragmentSource,
                            bool throwOnError)
{
    std::vector<Stage> stages = {{GL_VERTEX_SHADER, vertexSource},
                                 {GL_TESS_CONTROL_SHADER, tessControlSource},
                                 {GL_TESS_EVALUATION_SHADER, tessEvalSource}};
    if (!geometrySource.isEmpty())
        stages.push_back({GL_GEOMETRY_SHADER, withGeometryLayout(geometrySource, geomInputType, geomOutputType, geomVerticesOut)});
    stages.push_back({GL_FRAGMENT_SHADER, fragmentSource});
    m_program = buildOrFail(stages, throwOnError);
}

GLContext::Program* GLContext::Program::createCompute(const String& computeSource, bool throwOnError)
{
    GLuint program = buildOrFail({{GL_COMPUTE_SHADER, computeSource}}, throwOnError);
    // The build happens before the allocation, so a thrown failure leaves nothing to free.
    Program* p = new Program();
    p->m_program = program;
    return p;
}

GLContext::Program::~Program()
{
    // A zero name, as in a Program whose build has not assigned one, is not deleted.
    if (m_program && s_numContexts > 0)
        glDeleteProgram(m_program);
}

S32 GLContext::Program::getAttribLoc(const String& name) const
{
    return (S32)glGetAttribLocation(m_program, name.getPtr());
}

S32 GLContext::Program::getUniformLoc(const String& name) const
{
    return (S32)glGetUniformLocation(m_program, name.getPtr());
}

void GLContext::Program::use() { glUseProgram(m_program); }

GLContext::GLContext() { ++s_numContexts; }

GLContext::~GLContext()
{
    // The context owns every program stored through setProgram. They are deleted while this
    // context still counts in s_numContexts, so their destructors still call glDeleteProgram.
    for (auto& kv : m_programs)
        delete kv.second;
    m_programs.clear();
    --s_numContexts;
    if (s_numContexts == 0)
        resetBindlessState();
}

// Storing a program under a name deletes any other program stored there. Storing the same pointer
// again does nothing, and a null prog deletes and removes the entry. A null for an unknown name
// changes nothing.
void GLContext::setProgram(const String& name, Program* prog)
{
    auto it = m_programs.find(name.str());
    if (it != m_programs.end()) {
        // Deleting this would leave the map holding a freed program.
        if (it->second == prog)
            return;
        delete it->second;
        if (!prog) {
            m_programs.erase(it);
            return;
        }
        it->second = prog;
        return;
    }
    if (prog)
        m_programs[name.str()] = prog;
}

// The pointer stays owned by the context and is valid until its name is replaced or the context
// ends.
GLContext::Program* GLContext::getProgram(const String& name) const
{
    auto it = m_programs.find(name.str());
    return it == m_programs.end() ? nullptr : it->second;
}

void GLContext::setAttrib(S32 loc, int size, GLenum type, int stride, const void* pointer)
{
    if (loc < 0)
        return;
    // Client-side arrays exist only with vertex array 0 and no array buffer bound.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray((GLuint)loc);
    // Unsigned bytes are normalized to 0..1, so 255 becomes 1.0; values of other types are passed
    // unnormalized.
    glVertexAttribPointer((GLuint)loc, size, type, type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE, stride, pointer);
    // Each location is remembered once, so disableAttribs turns off exactly the arrays enabled
    // here.
    if (std::find(m_enabledAttribs.begin(), m_enabledAttribs.end(), loc) == m_enabledAttribs.end())
        m_enabledAttribs.push_back(loc);
}

void GLContext::disableAttribs()
{
    if (m_enabledAttribs.empty())
        return;
    // The enables were made on vertex array 0 and must be cleared there, so the current binding is
    // saved and restored around the loop.
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glBindVertexArray(0);
    for (S32 loc : m_enabledAttribs)
        glDisableVertexAttribArray((GLuint)loc);
    m_enabledAttribs.clear();
    glBindVertexArray((GLuint)vao);
}

void GLContext::drawLabel(const String& text, const Vec4f& clipPos, const Vec2f& align, U32 abgr)
{
    // Labels go to the UI's foreground list, drawn over everything when the frame is presented.
    if (!Window::isUIFrameActive() || !ImGui::GetCurrentContext() || text.isEmpty())
        return;
    // A position behind or on the camera plane (w not above 0) is skipped, and the negated test
    // also skips a NaN w.
    if (!(clipPos.w > 0.0f))
        return;
    ImGuiIO& io = ImGui::GetIO();
    float w = io.DisplaySize.x, h = io.DisplaySize.y;
    // Goes from clip space to normalized coordinates and then to pixels, flipping y because UI
    // coordinates grow downward. (0, 0, z, 1) lands at the centre and (1, 1, z, 1) at the upper
    // right corner.
    float px = (clipPos.x / clipPos.w * 0.5f + 0.5f) * w;
    float py = (0.5f - clipPos.y / clipPos.w * 0.5f) * h;
    ImVec2 size = ImGui::CalcTextSize(text.getPtr());
    // align (0, 0): the text's lower left corner at the position; (1, 1): its upper right.
    float x = std::floor(px - size.x * align.x + 0.5f);
    // Adding 0.5 before the floor rounds to the nearest pixel, e.g. 10.6 becomes 11. align (0.5,
    // 0.5) centres the text, with x at px minus half its width.
    float y = std::floor(py - size.y * (1.0f - align.y) + 0.5f);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImU32 outline = (abgr & 0xFF000000u);   // black with the label's alpha
    // Eight copies, each offset one pixel around the label, form the outline under the label
    // itself.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy)
                dl->AddText(ImVec2(x + (float)dx, y + (float)dy), outline, text.getPtr());
    dl->AddText(ImVec2(x, y), (ImU32)abgr, text.getPtr());
}

void GLContext::checkErrors()
{
    if (s_numContexts <= 0)
        return;
    // Only one error flag is read per call; any others stay pending for the next check.
    GLenum err = glGetError();
    if (err == GL_NO_ERROR)
        return;
    const char* name;
    switch (err) {
    case GL_INVALID_ENUM: name = "GL_INVALID_ENUM"; break;
    case GL_INVALID_VALUE: name = "GL_INVALID_VALUE"; break;
    case GL_INVALID_OPERATION: name = "GL_INVALID_OPERATION"; break;
    case GL_STACK_OVERFLOW: name = "GL_STACK_OVERFLOW"; break;
    case GL_STACK_UNDERFLOW: name = "GL_STACK_UNDERFLOW"; break;
    case GL_OUT_OF_MEMORY: name = "GL_OUT_OF_MEMORY"; break;
    case GL_INVALID_FRAMEBUFFER_OPERATION: name = "GL_INVALID_FRAMEBUFFER_OPERATION"; break;
    case GL_CONTEXT_LOST: name = "GL_CONTEXT_LOST"; break;
    default: name = "unknown"; break;
    }
    // For example, 0x0502 is reported as GL_INVALID_OPERATION.
    fail("Caught GL error 0x%04x (%s)!", (unsigned)err, name);
}

Vec2i GLContext::getViewSize() const
{
    // The drawable size is in pixels and can exceed the window size on a high-density display; it
    // stays (0, 0) when no GL window is current.
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    int x = 0, y = 0;
    if (w)
        SDL_GL_GetDrawableSize(w, &x, &y);
    return Vec2i(x, y);
}

} // namespace FW
