#pragma once
// The GL context, the program wrapper and the registry of programs by name.
#include "platform/GL.hpp"
#include "platform/Math.hpp"
#include "platform/String.hpp"
#include <map>
#include <string>
#include <vector>

namespace FW {

// What every stage source gets in front of it: "#version 450 compatibility", and where the
// driver's own bindless textures are in use (hasNativeBindless), the extension enabled and
// NATIVE_BINDLESS defined, by which shaders that take texture handles declare their samplers
// layout(bindless_sampler). The directive must come before any other line of a stage, and
// shader files are concatenated, so only the prologue can hold it.
std::string stagePrologue();
// The prologue of either bindless path, for tools that check what each driver is handed.
std::string stagePrologue(bool nativeBindless);

// One shader object of a stage: the prologue (stagePrologue) and then the source. 0 when it
// does not compile, with err "glCompileShader(<stage>) failed!" and the compiler's log.
GLuint compileShader(GLenum type, const String& source, String& err);

// Test hook: while set, the text of every shader compileShader hands to GL (version line
// and all) is appended with its stage, in compile order; null stops recording.
struct ShaderText {
    GLenum type;
    std::string text;
};
void setShaderTextLog(std::vector<ShaderText>* log);

class GLContext {
public:
    class Program {
    public:
        struct ShaderCompilationException {
            String msg;                // "glCompileShader(%s) failed!\n\n<log>" or "glLinkProgram() failed!\n\n<log>"
            explicit ShaderCompilationException(const String& m) : msg(m) {}
        };

        // Every stage source gets stagePrologue() in front of it.
        // With throwOnError false a failure is fatal through fail().
        Program(const String& vertexSource, const String& fragmentSource, bool throwOnError = false);
        Program(const String& vertexSource, GLenum geomInputType, GLenum geomOutputType, int geomVerticesOut,
                const String& geometrySource, const String& fragmentSource, bool throwOnError = false);
        Program(const String& vertexSource, const String& tessControlSource, const String& tessEvalSource,
                const String& fragmentSource, bool throwOnError = false);
        Program(const String& vertexSource, const String& tessControlSource, const String& tessEvalSource,
                GLenum geomInputType, GLenum geomOutputType, int geomVerticesOut,
                const String& geometrySource, const String& fragmentSource, bool throwOnError = false);
        static Program* createCompute(const String& computeSource, bool throwOnError = false);
        ~Program();                    // deletes the GL program

        GLuint getHandle() const { return m_program; }
        S32 getAttribLoc(const String& name) const;    // -1 when absent
        S32 getUniformLoc(const String& name) const;   // -1 when absent
        void use();

    private:
        Program() = default;
        GLuint m_program = 0;
    };

    GLContext();
    ~GLContext();                      // deletes every registered program

    void setProgram(const String& name, Program* prog);   // deletes a different older one
    Program* getProgram(const String& name) const;        // null when none
    int getNumPrograms() const { return (int)m_programs.size(); }

    // Client-side vertex array at a location (ignored when loc < 0). Binds vertex
    // array 0 and array buffer 0 first; disableAttribs() turns the arrays off again.
    void setAttrib(S32 loc, int size, GLenum type, int stride, const void* pointer);
    void disableAttribs();

    // Text at a clip-space position; align (0.5, 0.5) centres it; abgr colour; the
    // text gets a one-pixel black outline. Drawn on top when the frame is presented.
    void drawLabel(const String& text, const Vec4f& clipPos, const Vec2f& align, U32 abgr);

    // Any pending GL error is fatal: "Caught GL error 0x%04x (%s)!".
    static void checkErrors();

    Vec2i getViewSize() const;         // the drawable size

private:
    std::map<std::string, Program*> m_programs;
    std::vector<S32> m_enabledAttribs;
};

} // namespace FW
