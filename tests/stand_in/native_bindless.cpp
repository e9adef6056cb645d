// A stand-in for a driver with its own GL_ARB_bindless_texture, preloaded into test
// processes (LD_PRELOAD; never linked into the program). llvmpipe has no bindless textures,
// so the program's native path would otherwise never run here. The library makes the driver
// list the extension and holds the program to the extension's rules, reporting a broken
// rule as a driver does: the call does nothing and glGetError returns the error. A line on
// standard error names the rule, so the program's own "Caught GL error" has a reason.
//
// What it does, for the calls the program makes:
// - Shader sources: `#extension GL_ARB_bindless_texture : require|enable` before any other
//   token, and `layout(bindless_sampler) uniform TYPE NAME...` in a shader that enabled it,
//   are rewritten to what llvmpipe compiles (the directive goes, the qualifier goes), and
//   NAME is remembered as a bindless sampler. The extension's macro in #if/#ifdef lines is
//   defined for the compiler. Any other use is left for llvmpipe to refuse, as a driver
//   would refuse a qualifier of an extension that was not enabled.
// - glGetTextureHandleARB: INVALID_VALUE for no texture, INVALID_OPERATION for an
//   incomplete one or a border colour the extension does not allow; the texture then takes
//   no TexImage, TexStorage, TexParameter, TexBuffer or mipmap generation (INVALID_OPERATION).
// - Residency: making a resident handle resident, or a non-resident one non-resident, or
//   an unknown handle either, is INVALID_OPERATION.
// - glUniformHandleui64ARB on a uniform not declared bindless, or with no program in use,
//   is INVALID_OPERATION; location -1 is ignored.
// - At a draw or dispatch the handles of the program's bindless samplers are bound on
//   reserved units, so they sample as they would on the driver. A handle that is set but
//   not resident there is reported as INVALID_OPERATION too: sampling it is undefined on a
//   driver, and since the stand-in cannot tell which elements a shader reads, it asks that
//   every handle a program holds be resident at its draws (the program's renderers make
//   all of them resident around each draw).
// - Memory barriers: a buffer that a dispatch may have written (a storage block the program
//   does not declare readonly) must see the barrier bit of the next use that reads it: vertex
//   attributes, index data, indirect commands, buffer textures, storage reads, or a read or
//   copy through the buffer calls. A use without it is reported the same way, the draw still
//   runs. llvmpipe orders everything anyway; a GPU does not.
#include <epoxy/gl.h>
#include <GL/glx.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Both the name added to the driver's extension list and the name matched in #extension and #if
// lines.
const char* const ExtensionName = "GL_ARB_bindless_texture";
// What the #if lines see in place of the extension's macro: names that begin with GL_ are
// the compiler's own and cannot be defined in a shader.
const char* const MacroAlias = "STAND_IN_ARB_bindless_texture";
// bindHandles puts samplers on the top 32 units of the combined range and keeps the last one
// empty, so at most 31 bindless samplers are served; with 192 units, samplers go on units 160 to
// 190 and unit 191 stays empty.
const int ReservedUnits = 32;   // the top units of the combined range
// A dispatch marks each buffer it writes as waiting on every use; each use's bit is cleared by a
// barrier with that bit, or by the first report of that use.
const GLbitfield AllUses = GL_ALL_BARRIER_BITS;

// ---------------------------------------------------------------- the driver's own calls

void* libGL()
{
    // Opened once. A null result makes proc abort at the first lookup.
    static void* lib = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    return lib;
}

// Aborts instead of returning null because every wrapper calls straight through the pointer it
// gets.
void* proc(const char* name)
{
    typedef void* (*GetProc)(const GLubyte*);
    static GetProc gpa = libGL() ? (GetProc)dlsym(libGL(), "glXGetProcAddressARB") : nullptr;
    void* p = gpa ? gpa((const GLubyte*)name) : nullptr;
    if (!p) {
        std::fprintf(stderr, "bindless stand-in: no entry point %s\n", name);
        std::abort();
    }
    return p;
}

// The driver's entry point, looked up once per call site. The wrapper macros below look theirs
// up with ## and #: a macro parameter passed on to REAL would be expanded first (libepoxy
// defines every GL name as a macro).
#define REAL(name) (*[]() { static auto f = (decltype(epoxy_##name))proc(#name); return f; }())

// Keys the per-context state; with no current context, calls share the entry under a null key.
void* currentContext()
{
    typedef void* (*GetCurrent)();
    static GetCurrent f = libGL() ? (GetCurrent)dlsym(libGL(), "glXGetCurrentContext") : nullptr;
    return f ? f() : nullptr;
}

// ---------------------------------------------------------------- state of one context

struct Handle {
    // Handles start non-resident; only the residency calls change this flag.
    GLuint texture = 0;
    bool resident = false;
};

// The block's binding point, and whether every shader that declares it marks it readonly.
struct StorageBlock {
    GLint binding;
    bool readonly;
};

struct Program {
    std::vector<GLint> bindless;          // locations declared bindless, in link order
    // Keyed by location, and read at each draw or dispatch; a relink drops the whole record,
    // values included.
    std::map<GLint, GLuint64> values;     // what glUniformHandleui64ARB set
    std::vector<StorageBlock> blocks;
};

struct Shader {
    // Filled from this shader's rewritten source, and replaced by each glShaderSource on it.
    std::set<std::string> bindless;       // "*" for the global default form
    std::set<std::string> readonlyBlocks, writableBlocks;
};

struct Context {
    GLenum error = GL_NO_ERROR;
    // Starts nonzero so that 0 can mean no handle, both as an error return and for an unset
    // sampler at a draw.
    GLuint64 nextHandle = 0x5EED000000000001ull;
    // Kept in step with handles: a texture maps to exactly one handle, and glDeleteTextures erases
    // both entries together.
    std::map<GLuint, GLuint64> handleOf;  // texture -> its handle
    std::map<GLuint64, Handle> handles;
    std::map<GLuint, Shader> shaders;
    std::map<GLuint, Program> programs;
    // A set bit is a use that still needs its barrier; glMemoryBarrier erases entries whose bits
    // are all cleared.
    std::map<GLuint, GLbitfield> unbarriered;   // buffer -> uses still waiting for a barrier
    std::map<GLuint, GLuint> bufferTextures;    // texture -> its buffer
    // Holds the returned string, so its pointer stays valid until the next such query on this
    // context.
    std::string extensions;                     // glGetString(GL_EXTENSIONS) with ours
};

// Entries are created on first use by ctx and erased when SDL deletes the context.
std::map<void*, Context> s_contexts;

Context& ctx() { return s_contexts[currentContext()]; }

// Every call prints, but only the first error is kept until glGetError returns it, like GL's own
// error flag.
void raise(GLenum error, const char* fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    std::fprintf(stderr, "bindless stand-in: ");
    std::vfprintf(stderr, fmt, ap);
    std::fprintf(stderr, "\n");
    va_end(ap);
    Context& c = ctx();
    if (c.error == GL_NO_ERROR)
        c.error = error;
}

// Asks the driver directly, so GL_NUM_EXTENSIONS comes back without the added entry; the extension
// wrappers rely on this.
GLint realInt(GLenum pname)
{
    GLint v = 0;
    REAL(glGetIntegerv)(pname, &v);
    return v;
}

GLint realIndexed(GLenum pname, GLuint index)
{
    GLint v = 0;
    REAL(glGetIntegeri_v)(pname, index, &v);
    return v;
}

// ---------------------------------------------------------------- extension string

bool driverListsIt()
{
    GLint n = realInt(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < n; ++i) {
        const char* e = (const char*)REAL(glGetStringi)(GL_EXTENSIONS, (GLuint)i);
        if (e && std::strcmp(e, ExtensionName) == 0)
            return true;
    }
    return false;
}

void APIENTRY w_glGetIntegerv(GLenum pname, GLint* data)
{
    REAL(glGetIntegerv)(pname, data);
    // The extra entry sits at index n, the driver's own count, where w_glGetStringi serves it.
    if (pname == GL_NUM_EXTENSIONS && data && !driverListsIt())
        ++*data;
}

const GLubyte* APIENTRY w_glGetStringi(GLenum name, GLuint index)
{
    // With 300 driver extensions at 0 to 299, the program sees 301, and index 300 returns the
    // added name.
    if (name == GL_EXTENSIONS && (GLint)index == realInt(GL_NUM_EXTENSIONS) && !driverListsIt())
        return (const GLubyte*)ExtensionName;
    return REAL(glGetStringi)(name, index);
}

const GLubyte* APIENTRY w_glGetString(GLenum name)
{
    const GLubyte* s = REAL(glGetString)(name);
    if (name != GL_EXTENSIONS || !s || driverListsIt())
        return s;
    Context& c = ctx();
    c.extensions = std::string((const char*)s) + " " + ExtensionName;
    return (const GLubyte*)c.extensions.c_str();
}

// A raised error is returned and cleared first; any error the driver holds comes on a later call.
GLenum APIENTRY w_glGetError()
{
    Context& c = ctx();
    if (c.error != GL_NO_ERROR) {
        GLenum e = c.error;
        c.error = GL_NO_ERROR;
        return e;
    }
    return REAL(glGetError)();
}

// ---------------------------------------------------------------- shader sources

bool isIdent(char ch) { return std::isalnum((unsigned char)ch) || ch == '_'; }

// Splits into identifiers (digits included) and single punctuation characters and drops
// whitespace; "layout(binding = 2)" gives layout, (, binding, =, 2, ).
std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        if (isIdent(s[i])) {
            size_t j = i;
            while (j < s.size() && isIdent(s[j]))
                ++j;
            out.push_back(s.substr(i, j - i));
            i = j;
        } else if (!std::isspace((unsigned char)s[i])) {
            out.push_back(std::string(1, s[i++]));
        } else {
            ++i;
        }
    }
    return out;
}

// The line without its comments; `inComment` carries a block comment across lines.
std::string codeOf(const std::string& line, bool& inComment)
{
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // Comments become spaces, so that columns stay those of the line.
        if (inComment) {
            if (line.compare(i, 2, "*/") == 0) {
                inComment = false;
                ++i;
                out += ' ';
            }
            out += ' ';
        } else if (line.compare(i, 2, "//") == 0) {
            // Everything after // is dropped, but earlier columns keep their positions, so offsets
            // found in the result still index the original line.
            break;
        } else if (line.compare(i, 2, "/*") == 0) {
            inComment = true;
            ++i;
            out += "  ";
        } else {
            out += line[i];
        }
    }
    return out;
}

// Replaces whole-word `from` with `to`.
std::string replaceWord(const std::string& s, const std::string& from, const std::string& to, bool& replaced)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t k = s.find(from, i);
        if (k == std::string::npos) {
            out += s.substr(i);
            break;
        }
        // Only matches bounded by non-identifier characters count: GL_ARB_bindless_texture_x stays
        // as it is.
        bool whole = (k == 0 || !isIdent(s[k - 1])) && (k + from.size() >= s.size() || !isIdent(s[k + from.size()]));
        out += s.substr(i, k - i);
        out += whole ? to : from;
        // Only ever set here, never cleared, so the caller's flag collects matches from every
        // line.
        replaced = replaced || whole;
        i = k + from.size();
    }
    return out;
}

// Finds `layout ( bindless_sampler )` in code; returns its [begin, end) in `line`.
bool findBindlessLayout(const std::string& line, size_t& begin, size_t& end)
{
    // Tries each occurrence of "layout" and accepts only layout(bindless_sampler), with whitespace
    // anywhere but nothing else in the parentheses; layout(binding = 1, bindless_sampler) is not
    // matched and stays in the source.
    for (size_t k = line.find("layout"); k != std::string::npos; k = line.find("layout", k + 1)) {
        if (k > 0 && isIdent(line[k - 1]))
            continue;
        size_t i = k + 6;
        auto skip = [&]() {
            while (i < line.size() && std::isspace((unsigned char)line[i]))
                ++i;
        };
        skip();
        if (i >= line.size() || line[i] != '(')
            continue;
        ++i;
        skip();
        // Sixteen is the length of bindless_sampler; an identifier character after it, as in
        // bindless_samplers, rejects the match.
        if (line.compare(i, 16, "bindless_sampler") != 0 || (i + 16 < line.size() && isIdent(line[i + 16])))
            continue;
        i += 16;
        skip();
        if (i >= line.size() || line[i] != ')')
            continue;
        begin = k;
        end = i + 1;
        return true;
    }
    return false;
}

struct Rewrite {
    std::string source;
    Shader info;
};

// Storage blocks and whether they are declared readonly, from the code with comments gone.
void findBlocks(const std::string& code, Shader& info)
{
    // start is the first token after the last ;, { or }, so start to i spans one declaration's
    // qualifiers; "layout(std430) readonly buffer Counts {" puts Counts among the readonly blocks.
    std::vector<std::string> w = words(code);
    size_t start = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == ";" || w[i] == "}" || w[i] == "{") {
            // Only the form buffer NAME { is recognised; the name is the token just before the
            // brace.
            if (w[i] == "{" && i >= 2 && w[i - 2] == "buffer") {
                bool ro = std::find(w.begin() + (long)start, w.begin() + (long)i, "readonly") != w.begin() + (long)i;
                (ro ? info.readonlyBlocks : info.writableBlocks).insert(w[i - 1]);
            }
            start = i + 1;
        }
    }
}

Rewrite rewriteSource(const std::string& src)
{
    Rewrite r;
    std::vector<std::string> lines;
    // Splits on newlines; a trailing newline yields a final empty line, so the join at the end
    // gives back the same line breaks.
    for (size_t i = 0;;) {
        size_t n = src.find('\n', i);
        lines.push_back(src.substr(i, n == std::string::npos ? std::string::npos : n - i));
        if (n == std::string::npos)
            break;
        i = n + 1;
    }
    // Conditional groups: each entry is {this group taken, some group of the chain taken,
    // the enclosing groups taken}. #if and #elif expressions are not evaluated: their groups
    // count as taken.
    struct Group {
        bool taken, anyTaken, outer;
    };
    std::vector<Group> groups;
    // Both names count as defined, so #ifdef and #ifndef groups on either take the extension's
    // branch.
    std::set<std::string> defined = {ExtensionName, MacroAlias};
    // A line is active only when the innermost group is taken and its enclosing groups were; an
    // empty stack is active.
    auto active = [&]() { return groups.empty() || (groups.back().taken && groups.back().outer); };
    // seenCode is set by the first non-blank active code line; after it an #extension line is left
    // unchanged.
    bool enabled = false, seenCode = false, inComment = false, aliasUsed = false;
    std::string code;
    size_t versionLine = std::string::npos;

    for (size_t li = 0; li < lines.size(); ++li) {
        std::string& line = lines[li];
        std::string c = codeOf(line, inComment);
        std::vector<std::string> w = words(c);
        // Every directive ends with continue, so directives never reach the code collected for
        // findBlocks.
        if (!w.empty() && w[0] == "#") {
            const std::string d = w.size() > 1 ? w[1] : "";
            const std::string arg = w.size() > 2 ? w[2] : "";
            if (d == "version" && versionLine == std::string::npos)
                versionLine = li;
            if (d == "if" || d == "ifdef" || d == "ifndef" || d == "elif")
                line = replaceWord(line, ExtensionName, MacroAlias, aliasUsed);
            if (d == "ifdef" || d == "ifndef") {
                // #ifdef takes its group when the name is defined, #ifndef when it is not; a group
                // inside an inactive one stays inactive through outer.
                bool t = (defined.count(arg) > 0) == (d == "ifdef");
                groups.push_back({t, t, active()});
            } else if (d == "if") {
                groups.push_back({true, true, active()});
            } else if (d == "elif" && !groups.empty()) {
                // Because #if groups always count as taken, the #elif and #else groups of an #if
                // chain are never taken.
                groups.back().taken = !groups.back().anyTaken;
                groups.back().anyTaken = true;
            } else if (d == "else" && !groups.empty()) {
                groups.back().taken = !groups.back().anyTaken;
                groups.back().anyTaken = true;
            } else if (d == "endif" && !groups.empty()) {
                groups.pop_back();
            } else if (d == "define" && active()) {
                defined.insert(arg);
            } else if (d == "undef" && active()) {
                defined.erase(arg);
            } else if (d == "extension" && arg == ExtensionName && active() && !seenCode && w.size() > 4) {
                const std::string& behaviour = w[4];
                if (behaviour == "require" || behaviour == "enable" || behaviour == "warn") {
                    enabled = true;
                    // The line is emptied rather than removed, so the shader's line numbers stay
                    // the same.
                    line = "";
                } else if (behaviour == "disable") {
                    enabled = false;
                    line = "";
                }
            }
            continue;
        }
        // A line that only holds a comment counts as blank, so it neither sets seenCode nor
        // reaches the collected code.
        bool blank = std::all_of(c.begin(), c.end(), [](char ch) { return std::isspace((unsigned char)ch); });
        if (blank || !active())
            continue;
        seenCode = true;
        code += c;
        code += '\n';
        size_t b, e;
        // Without the extension enabled the qualifier stays in the source, for the compiler to
        // refuse.
        if (!enabled || !findBindlessLayout(c, b, e))
            continue;
        // `layout(bindless_sampler) uniform TYPE NAME` or the default form `... uniform;`.
        std::vector<std::string> rest = words(c.substr(e));
        // Precision qualifiers are dropped, so "uniform highp sampler2D tex;" leaves uniform,
        // sampler2D, tex and ;, and the name is the third word. An array name such as texs is
        // matched by the link against texs[0].
        rest.erase(std::remove_if(rest.begin(), rest.end(),
                                  [](const std::string& x) { return x == "lowp" || x == "mediump" || x == "highp"; }),
                   rest.end());
        // layout(bindless_sampler) uniform; is the default form, recorded as "*" and taken at link
        // time to mean every sampler uniform.
        if (rest.size() >= 2 && rest[0] == "uniform" && rest[1] == ";")
            r.info.bindless.insert("*");
        else if (rest.size() >= 3 && rest[0] == "uniform")
            r.info.bindless.insert(rest[2]);
        else
            continue;
        // Blanked with as many spaces as it had characters, so the rest of the line keeps its
        // columns.
        line.replace(b, e - b, std::string(e - b, ' '));
    }
    findBlocks(code, r.info);
    if (aliasUsed && versionLine != std::string::npos)
        lines[versionLine] += std::string("\n#define ") + MacroAlias + " 1";
    for (size_t i = 0; i < lines.size(); ++i) {
        r.source += lines[i];
        if (i + 1 < lines.size())
            r.source += '\n';
    }
    return r;
}

void APIENTRY w_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    std::string src;
    // A null length array or a negative length means the string ends at its NUL; null strings are
    // skipped.
    for (GLsizei i = 0; i < count && strings; ++i) {
        if (!strings[i])
            continue;
        if (lengths && lengths[i] >= 0)
            src.append(strings[i], (size_t)lengths[i]);
        else
            src.append(strings[i]);
    }
    Rewrite r = rewriteSource(src);
    ctx().shaders[shader] = r.info;
    const GLchar* p = r.source.c_str();
    GLint len = (GLint)r.source.size();
    // Passed on as one string with an explicit length.
    REAL(glShaderSource)(shader, 1, &p, &len);
}

// These are the uniform types the default "*" form makes bindless; any other type is not.
bool isSampler(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW: case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW: case GL_SAMPLER_1D_ARRAY: case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_BUFFER: case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_CUBE_MAP_ARRAY: case GL_INT_SAMPLER_2D: case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_BUFFER: case GL_UNSIGNED_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER: return true;
    default: return false;
    }
}

void APIENTRY w_glLinkProgram(GLuint program)
{
    REAL(glLinkProgram)(program);
    Context& c = ctx();
    // Erased before the status check, so a failed link leaves no record and handle uniforms on
    // that program are refused.
    c.programs.erase(program);
    GLint linked = 0;
    REAL(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return;
    std::set<std::string> names, readonly, writable;
    GLint attached = 0;
    REAL(glGetProgramiv)(program, GL_ATTACHED_SHADERS, &attached);
    std::vector<GLuint> shaders((size_t)std::max(attached, 0));
    if (attached > 0)
        REAL(glGetAttachedShaders)(program, attached, nullptr, shaders.data());
    for (GLuint s : shaders) {
        auto it = c.shaders.find(s);
        // A shader whose source did not pass through the glShaderSource wrapper adds no names or
        // blocks.
        if (it == c.shaders.end())
            continue;
        names.insert(it->second.bindless.begin(), it->second.bindless.end());
        readonly.insert(it->second.readonlyBlocks.begin(), it->second.readonlyBlocks.end());
        writable.insert(it->second.writableBlocks.begin(), it->second.writableBlocks.end());
    }
    Program prog;
    GLint uniforms = 0;
    REAL(glGetProgramiv)(program, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms && !names.empty(); ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        REAL(glGetActiveUniform)(program, (GLuint)i, sizeof(name), nullptr, &size, &type, name);
        std::string base(name);
        // Arrays are reported with a [0] suffix and a size; for texs[0] with size 4, the locations
        // of texs[0] to texs[3] are each recorded.
        bool array = base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0;
        if (array)
            base.resize(base.size() - 3);
        if (!names.count(base) && !(names.count("*") && isSampler(type)))
            continue;
        for (GLint e = 0; e < size; ++e) {
            std::string element = array ? base + "[" + std::to_string(e) + "]" : base;
            GLint loc = REAL(glGetUniformLocation)(program, element.c_str());
            if (loc >= 0)
                prog.bindless.push_back(loc);
        }
    }
    // The error is raised, but the program is still recorded; bindHandles serves only its first 31
    // samplers.
    if ((GLint)prog.bindless.size() > ReservedUnits - 1)
        raise(GL_INVALID_OPERATION, "program %u declares %zu bindless samplers; the stand-in serves %d", program,
              prog.bindless.size(), ReservedUnits - 1);
    GLint blocks = 0;
    REAL(glGetProgramInterfaceiv)(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
        char name[256];
        REAL(glGetProgramResourceName)(program, GL_SHADER_STORAGE_BLOCK, (GLuint)i, sizeof(name), nullptr, name);
        const GLenum prop = GL_BUFFER_BINDING;
        GLint binding = 0;
        REAL(glGetProgramResourceiv)(program, GL_SHADER_STORAGE_BLOCK, (GLuint)i, 1, &prop, 1, nullptr, &binding);
        // A block counts as readonly only if some shader declares it readonly and none declares it
        // writable.
        prog.blocks.push_back({binding, readonly.count(name) > 0 && !writable.count(name)});
    }
    c.programs[program] = prog;
}

void APIENTRY w_glDeleteShader(GLuint shader)
{
    REAL(glDeleteShader)(shader);
    // A shader still attached lives on until its program lets go; its sources were read at
    // the link already.
    ctx().shaders.erase(shader);
}

void APIENTRY w_glDeleteProgram(GLuint program)
{
    REAL(glDeleteProgram)(program);
    ctx().programs.erase(program);
}

// ---------------------------------------------------------------- textures and handles

bool complete(GLuint texture)
{
    // Judged as a 1D, 2D or 3D texture, which are what the program takes handles of.
    GLint base = 0, maxLevel = 0, minFilter = 0, w = 0, h = 0, d = 0;
    // The sizes are those of the base level; a 2D texture reports depth 1 and a 1D texture height
    // 1, so all three sizes must be positive.
    REAL(glGetTextureParameteriv)(texture, GL_TEXTURE_BASE_LEVEL, &base);
    REAL(glGetTextureParameteriv)(texture, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    REAL(glGetTextureParameteriv)(texture, GL_TEXTURE_MIN_FILTER, &minFilter);
    REAL(glGetTextureLevelParameteriv)(texture, base, GL_TEXTURE_WIDTH, &w);
    REAL(glGetTextureLevelParameteriv)(texture, base, GL_TEXTURE_HEIGHT, &h);
    REAL(glGetTextureLevelParameteriv)(texture, base, GL_TEXTURE_DEPTH, &d);
    if (w <= 0 || h <= 0 || d <= 0)
        return false;
    // Any minifying filter other than nearest or linear reads mipmaps, so then the chain must be
    // full.
    bool mipmapped = minFilter != GL_NEAREST && minFilter != GL_LINEAR;
    if (!mipmapped)
        return true;
    GLint levels = 1;
    // For 16x8x1 the largest side halves 16, 8, 4, 2 before reaching 1, giving 5 levels; level 1
    // must then be 8x4x1 and level 4 1x1x1.
    for (GLint m = std::max(w, std::max(h, d)); m > 1; m >>= 1)
        ++levels;
    // Levels above the max level are not required.
    for (GLint l = 1; l < levels && base + l <= maxLevel; ++l) {
        GLint lw = 0, lh = 0, ld = 0;
        REAL(glGetTextureLevelParameteriv)(texture, base + l, GL_TEXTURE_WIDTH, &lw);
        REAL(glGetTextureLevelParameteriv)(texture, base + l, GL_TEXTURE_HEIGHT, &lh);
        REAL(glGetTextureLevelParameteriv)(texture, base + l, GL_TEXTURE_DEPTH, &ld);
        if (lw != std::max(1, w >> l) || lh != std::max(1, h >> l) || ld != std::max(1, d >> l))
            return false;
    }
    return true;
}

bool allowedBorder(GLuint texture)
{
    GLfloat c[4] = {0, 0, 0, 0};
    REAL(glGetTextureParameterfv)(texture, GL_TEXTURE_BORDER_COLOR, c);
    // (1, 1, 1, 0) and (0, 0, 0, 1) pass; (0.5, 0.5, 0.5, 1) and (1, 0, 0, 1) are refused.
    bool rgbSame = c[0] == c[1] && c[1] == c[2] && (c[0] == 0.0f || c[0] == 1.0f);
    return rgbSame && (c[3] == 0.0f || c[3] == 1.0f);
}

GLuint64 APIENTRY w_glGetTextureHandleARB(GLuint texture)
{
    Context& c = ctx();
    if (texture == 0 || !REAL(glIsTexture)(texture)) {
        raise(GL_INVALID_VALUE, "glGetTextureHandleARB: %u is no texture", texture);
        return 0;
    }
    auto it = c.handleOf.find(texture);
    // A texture that already has a handle gets the same one back without new checks, since its
    // state cannot have changed since.
    if (it != c.handleOf.end())
        return it->second;
    if (!complete(texture)) {
        raise(GL_INVALID_OPERATION, "glGetTextureHandleARB: texture %u is not complete", texture);
        return 0;
    }
    if (!allowedBorder(texture)) {
        raise(GL_INVALID_OPERATION, "glGetTextureHandleARB: texture %u has a border colour handles do not allow",
              texture);
        return 0;
    }
    GLuint64 h = c.nextHandle;
    // New handles start non-resident; the texture's state-changing calls are refused from here on.
    c.nextHandle += 0x10001;
    c.handleOf[texture] = h;
    c.handles[h].texture = texture;
    return h;
}

// Unknown handles, including 0 and those of deleted textures, raise and return null.
Handle* findHandle(const char* fn, GLuint64 handle)
{
    Context& c = ctx();
    auto it = c.handles.find(handle);
    if (it == c.handles.end()) {
        raise(GL_INVALID_OPERATION, "%s: 0x%llx is no texture handle", fn, (unsigned long long)handle);
        return nullptr;
    }
    return &it->second;
}

GLboolean APIENTRY w_glIsTextureHandleResidentARB(GLuint64 handle)
{
    // An unknown handle raises and reads as not resident.
    Handle* h = findHandle("glIsTextureHandleResidentARB", handle);
    return h && h->resident ? GL_TRUE : GL_FALSE;
}

void APIENTRY w_glMakeTextureHandleResidentARB(GLuint64 handle)
{
    Handle* h = findHandle("glMakeTextureHandleResidentARB", handle);
    if (!h)
        return;
    if (h->resident) {
        raise(GL_INVALID_OPERATION, "glMakeTextureHandleResidentARB: 0x%llx is resident already",
              (unsigned long long)handle);
        return;
    }
    h->resident = true;
}

void APIENTRY w_glMakeTextureHandleNonResidentARB(GLuint64 handle)
{
    Handle* h = findHandle("glMakeTextureHandleNonResidentARB", handle);
    if (!h)
        return;
    if (!h->resident) {
        raise(GL_INVALID_OPERATION, "glMakeTextureHandleNonResidentARB: 0x%llx is not resident",
              (unsigned long long)handle);
        return;
    }
    h->resident = false;
}

void APIENTRY w_glUniformHandleui64ARB(GLint location, GLuint64 value)
{
    if (location == -1)
        return;
    Context& c = ctx();
    // The current program comes from the driver directly; the value is stored on that program's
    // record, for the draws to read.
    GLuint program = (GLuint)realInt(GL_CURRENT_PROGRAM);
    if (!program) {
        raise(GL_INVALID_OPERATION, "glUniformHandleui64ARB: no program in use");
        return;
    }
    auto it = c.programs.find(program);
    if (it == c.programs.end() ||
        std::find(it->second.bindless.begin(), it->second.bindless.end(), location) == it->second.bindless.end()) {
        raise(GL_INVALID_OPERATION,
              "glUniformHandleui64ARB: location %d of program %u is no sampler declared layout(bindless_sampler)",
              location, program);
        return;
    }
    it->second.values[location] = value;
}

void APIENTRY w_glDeleteTextures(GLsizei n, const GLuint* textures)
{
    Context& c = ctx();
    // Each handle and buffer-texture record goes before the driver frees the name, which a later
    // texture may reuse.
    for (GLsizei i = 0; i < n && textures; ++i) {
        auto it = c.handleOf.find(textures[i]);
        if (it != c.handleOf.end()) {
            c.handles.erase(it->second);
            c.handleOf.erase(it);
        }
        c.bufferTextures.erase(textures[i]);
    }
    REAL(glDeleteTextures)(n, textures);
}

GLenum bindingOf(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_2D: return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_1D_ARRAY: return GL_TEXTURE_BINDING_1D_ARRAY;
    case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
    case GL_TEXTURE_BUFFER: return GL_TEXTURE_BINDING_BUFFER;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return GL_TEXTURE_BINDING_CUBE_MAP_ARRAY;
    case GL_TEXTURE_2D_MULTISAMPLE: return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY;
    // glTexImage2D takes cube faces as targets; all of them query the cube map binding.
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_X:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z: return GL_TEXTURE_BINDING_CUBE_MAP;
    default: return 0;   // proxies and unknown targets: the driver's own errors apply
    }
}

GLuint boundTexture(GLenum target)
{
    // Unknown targets give 0, which no handle belongs to, so their calls go through unchecked.
    GLenum b = bindingOf(target);
    return b ? (GLuint)realInt(b) : 0;
}

// True (and the error raised) when `texture` has a handle: its state is fixed from then on.
bool refused(const char* fn, GLuint texture)
{
    Context& c = ctx();
    // Texture 0 never has a handle, so calls with nothing bound pass through.
    if (c.handleOf.empty() || !c.handleOf.count(texture))
        return false;
    raise(GL_INVALID_OPERATION, "%s: texture %u has a texture handle, its state cannot change", fn, texture);
    return true;
}

// Calls that change a texture's state: refused on a texture with a handle.
#define BOUND_TEXTURE_CALL(name, params, args)                                                                  \
    void APIENTRY w_##name params                                                                               \
    {                                                                                                           \
        static auto real = (decltype(epoxy_##name))proc(#name);                                                 \
        if (!refused(#name, boundTexture(target)))                                                              \
            real args;                                                                                          \
    }
// Like BOUND_TEXTURE_CALL, but for the calls that name their texture directly instead of taking
// the one bound to a target.
#define NAMED_TEXTURE_CALL(name, params, args)                                                                  \
    void APIENTRY w_##name params                                                                               \
    {                                                                                                           \
        static auto real = (decltype(epoxy_##name))proc(#name);                                                 \
        if (!refused(#name, texture))                                                                           \
            real args;                                                                                          \
    }

// Each of these checks the texture bound to its target on the active unit before the driver sees
// the call.
BOUND_TEXTURE_CALL(glTexImage1D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border,
                                  GLenum format, GLenum type, const void* pixels),
                   (target, level, internalformat, width, border, format, type, pixels))
BOUND_TEXTURE_CALL(glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                  GLint border, GLenum format, GLenum type, const void* pixels),
                   (target, level, internalformat, width, height, border, format, type, pixels))
BOUND_TEXTURE_CALL(glTexImage3D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                  GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels),
                   (target, level, internalformat, width, height, depth, border, format, type, pixels))
BOUND_TEXTURE_CALL(glCopyTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                      GLsizei width, GLsizei height, GLint border),
                   (target, level, internalformat, x, y, width, height, border))
BOUND_TEXTURE_CALL(glCompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                            GLsizei height, GLint border, GLsizei imageSize, const void* data),
                   (target, level, internalformat, width, height, border, imageSize, data))
BOUND_TEXTURE_CALL(glTexStorage1D, (GLenum target, GLsizei levels, GLenum internalformat, GLsizei width),
                   (target, levels, internalformat, width))
BOUND_TEXTURE_CALL(glTexStorage2D, (GLenum target, GLsizei levels, GLenum internalformat, GLsizei width,
                                    GLsizei height),
                   (target, levels, internalformat, width, height))
BOUND_TEXTURE_CALL(glTexStorage3D, (GLenum target, GLsizei levels, GLenum internalformat, GLsizei width,
                                    GLsizei height, GLsizei depth),
                   (target, levels, internalformat, width, height, depth))
BOUND_TEXTURE_CALL(glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
BOUND_TEXTURE_CALL(glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))
BOUND_TEXTURE_CALL(glTexParameteriv, (GLenum target, GLenum pname, const GLint* params), (target, pname, params))
BOUND_TEXTURE_CALL(glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))
BOUND_TEXTURE_CALL(glTexParameterIiv, (GLenum target, GLenum pname, const GLint* params), (target, pname, params))
BOUND_TEXTURE_CALL(glTexParameterIuiv, (GLenum target, GLenum pname, const GLuint* params), (target, pname, params))
BOUND_TEXTURE_CALL(glGenerateMipmap, (GLenum target), (target))
NAMED_TEXTURE_CALL(glTextureParameteri, (GLuint texture, GLenum pname, GLint param), (texture, pname, param))
NAMED_TEXTURE_CALL(glTextureParameterf, (GLuint texture, GLenum pname, GLfloat param), (texture, pname, param))
NAMED_TEXTURE_CALL(glTextureParameteriv, (GLuint texture, GLenum pname, const GLint* param), (texture, pname, param))
NAMED_TEXTURE_CALL(glTextureParameterfv, (GLuint texture, GLenum pname, const GLfloat* param), (texture, pname, param))
NAMED_TEXTURE_CALL(glTextureStorage2D, (GLuint texture, GLsizei levels, GLenum internalformat, GLsizei width,
                                        GLsizei height),
                   (texture, levels, internalformat, width, height))
NAMED_TEXTURE_CALL(glTextureStorage3D, (GLuint texture, GLsizei levels, GLenum internalformat, GLsizei width,
                                        GLsizei height, GLsizei depth),
                   (texture, levels, internalformat, width, height, depth))
NAMED_TEXTURE_CALL(glGenerateTextureMipmap, (GLuint texture), (texture))

void APIENTRY w_glTexBuffer(GLenum target, GLenum internalformat, GLuint buffer)
{
    GLuint texture = boundTexture(target);
    if (refused("glTexBuffer", texture))
        return;
    REAL(glTexBuffer)(target, internalformat, buffer);
    // Recorded after the driver's call so that draws can find the buffer behind a buffer texture.
    if (texture)
        ctx().bufferTextures[texture] = buffer;
}

// ---------------------------------------------------------------- memory barriers

void APIENTRY w_glMemoryBarrier(GLbitfield barriers)
{
    REAL(glMemoryBarrier)(barriers);
    Context& c = ctx();
    for (auto it = c.unbarriered.begin(); it != c.unbarriered.end();) {
        // Clears the given uses on every waiting buffer. After a dispatch writes buffer 5, a
        // barrier of storage and update bits leaves 5 waiting only for its other uses, such as
        // vertex attributes.
        it->second &= ~barriers;
        it = it->second ? std::next(it) : c.unbarriered.erase(it);
    }
}

const char* useName(GLbitfield bit)
{
    switch (bit) {
    case GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT: return "vertex attributes (GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT)";
    case GL_ELEMENT_ARRAY_BARRIER_BIT: return "index data (GL_ELEMENT_ARRAY_BARRIER_BIT)";
    case GL_COMMAND_BARRIER_BIT: return "indirect commands (GL_COMMAND_BARRIER_BIT)";
    case GL_TEXTURE_FETCH_BARRIER_BIT: return "a buffer texture (GL_TEXTURE_FETCH_BARRIER_BIT)";
    case GL_SHADER_STORAGE_BARRIER_BIT: return "shader storage (GL_SHADER_STORAGE_BARRIER_BIT)";
    case GL_BUFFER_UPDATE_BARRIER_BIT: return "a buffer read, copy or mapping (GL_BUFFER_UPDATE_BARRIER_BIT)";
    default: return "an unknown use";
    }
}

void needBarrier(const char* fn, GLuint buffer, GLbitfield bit)
{
    // Nothing bound means nothing to check.
    if (!buffer)
        return;
    Context& c = ctx();
    auto it = c.unbarriered.find(buffer);
    if (it == c.unbarriered.end() || !(it->second & bit))
        return;
    raise(GL_INVALID_OPERATION, "%s reads buffer %u as %s after a dispatch wrote it, with no barrier for that use", fn,
          buffer, useName(bit));
    // Cleared after the report, so a use missing its barrier is reported once until the next
    // dispatch marks the buffer again.
    it->second &= ~bit;   // once per write
}

// A quick scan so that callers can skip their binding queries when no buffer waits on this use.
bool anyUnbarriered(GLbitfield bit)
{
    for (const auto& kv : ctx().unbarriered)
        if (kv.second & bit)
            return true;
    return false;
}

Program* currentProgram(GLuint* name = nullptr)
{
    // Null when no program is in use or the program has no record from a successful link through
    // the wrapper.
    GLuint p = (GLuint)realInt(GL_CURRENT_PROGRAM);
    if (name)
        *name = p;
    auto it = ctx().programs.find(p);
    return it == ctx().programs.end() ? nullptr : &it->second;
}

void checkStorageReads(const char* fn, const Program* prog)
{
    if (!prog || !anyUnbarriered(GL_SHADER_STORAGE_BARRIER_BIT))
        return;
    // Every block counts as a read, writable ones too, with the buffer bound to its binding at
    // this moment.
    for (const StorageBlock& b : prog->blocks)
        needBarrier(fn, (GLuint)realIndexed(GL_SHADER_STORAGE_BUFFER_BINDING, (GLuint)b.binding),
                    GL_SHADER_STORAGE_BARRIER_BIT);
}

void checkDrawReads(const char* fn, bool indexed, bool indirect)
{
    Context& c = ctx();
    // Nothing waits on any barrier, so no binding needs querying.
    if (c.unbarriered.empty())
        return;
    if (anyUnbarriered(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT)) {
        GLint n = realInt(GL_MAX_VERTEX_ATTRIBS);
        // Only enabled attribute arrays are checked, each against the buffer it was set up with.
        for (GLint i = 0; i < n; ++i) {
            GLint on = 0, buffer = 0;
            REAL(glGetVertexAttribiv)((GLuint)i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
            if (!on)
                continue;
            REAL(glGetVertexAttribiv)((GLuint)i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
            needBarrier(fn, (GLuint)buffer, GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
        }
    }
    if (indexed)
        needBarrier(fn, (GLuint)realInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), GL_ELEMENT_ARRAY_BARRIER_BIT);
    if (indirect)
        needBarrier(fn, (GLuint)realInt(GL_DRAW_INDIRECT_BUFFER_BINDING), GL_COMMAND_BARRIER_BIT);
    if (anyUnbarriered(GL_TEXTURE_FETCH_BARRIER_BIT) && !c.bufferTextures.empty()) {
        GLint active = realInt(GL_ACTIVE_TEXTURE);
        // Walks at most 64 units, switching the active unit to query each one's buffer texture.
        GLint units = std::min(realInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 64);
        for (GLint u = 0; u < units; ++u) {
            REAL(glActiveTexture)(GL_TEXTURE0 + (GLenum)u);
            auto it = c.bufferTextures.find((GLuint)realInt(GL_TEXTURE_BINDING_BUFFER));
            if (it != c.bufferTextures.end())
                needBarrier(fn, it->second, GL_TEXTURE_FETCH_BARRIER_BIT);
        }
        // Restores the program's active unit, which the walk changed.
        REAL(glActiveTexture)((GLenum)active);
    }
}

void markDispatchWrites(const Program* prog)
{
    if (!prog)
        return;
    for (const StorageBlock& b : prog->blocks) {
        if (b.readonly)
            continue;
        GLuint buffer = (GLuint)realIndexed(GL_SHADER_STORAGE_BUFFER_BINDING, (GLuint)b.binding);
        // Written buffers wait on every use again, replacing whatever bits were still pending.
        if (buffer)
            ctx().unbarriered[buffer] = AllUses;
    }
}

GLuint boundBuffer(GLenum target)
{
    switch (target) {
    case GL_ARRAY_BUFFER: return (GLuint)realInt(GL_ARRAY_BUFFER_BINDING);
    case GL_ELEMENT_ARRAY_BUFFER: return (GLuint)realInt(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    case GL_SHADER_STORAGE_BUFFER: return (GLuint)realInt(GL_SHADER_STORAGE_BUFFER_BINDING);
    case GL_COPY_READ_BUFFER: return (GLuint)realInt(GL_COPY_READ_BUFFER_BINDING);
    case GL_COPY_WRITE_BUFFER: return (GLuint)realInt(GL_COPY_WRITE_BUFFER_BINDING);
    case GL_PIXEL_PACK_BUFFER: return (GLuint)realInt(GL_PIXEL_PACK_BUFFER_BINDING);
    case GL_PIXEL_UNPACK_BUFFER: return (GLuint)realInt(GL_PIXEL_UNPACK_BUFFER_BINDING);
    case GL_UNIFORM_BUFFER: return (GLuint)realInt(GL_UNIFORM_BUFFER_BINDING);
    case GL_DRAW_INDIRECT_BUFFER: return (GLuint)realInt(GL_DRAW_INDIRECT_BUFFER_BINDING);
    case GL_DISPATCH_INDIRECT_BUFFER: return (GLuint)realInt(GL_DISPATCH_INDIRECT_BUFFER_BINDING);
    case GL_TEXTURE_BUFFER: return (GLuint)realInt(GL_TEXTURE_BUFFER_BINDING);
    // Unlisted targets give 0, which needBarrier ignores.
    default: return 0;
    }
}

void bufferCall(const char* fn, GLenum target)
{
    // The update bit covers reads, copies and mappings, and glBufferSubData's writes too.
    if (!ctx().unbarriered.empty())
        needBarrier(fn, boundBuffer(target), GL_BUFFER_UPDATE_BARRIER_BIT);
}

void APIENTRY w_glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data)
{
    bufferCall("glGetBufferSubData", target);
    REAL(glGetBufferSubData)(target, offset, size, data);
}

void APIENTRY w_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    bufferCall("glBufferSubData", target);
    REAL(glBufferSubData)(target, offset, size, data);
}

void* APIENTRY w_glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    bufferCall("glMapBufferRange", target);
    return REAL(glMapBufferRange)(target, offset, length, access);
}

void* APIENTRY w_glMapBuffer(GLenum target, GLenum access)
{
    bufferCall("glMapBuffer", target);
    return REAL(glMapBuffer)(target, access);
}

void APIENTRY w_glCopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset,
                                    GLintptr writeOffset, GLsizeiptr size)
{
    bufferCall("glCopyBufferSubData", readTarget);
    // Both ends of a copy are checked.
    bufferCall("glCopyBufferSubData", writeTarget);
    REAL(glCopyBufferSubData)(readTarget, writeTarget, readOffset, writeOffset, size);
}

// ---------------------------------------------------------------- draws and dispatches

struct Sampling {
    std::vector<GLuint> units;   // bound for this draw, unbound after it
};

// Binds the handles of the program's bindless samplers on reserved units for one draw.
Sampling bindHandles(const char* fn, Program* prog, GLuint name)
{
    Sampling s;
    // A program with no bindless samplers binds nothing and leaves its sampler uniforms alone.
    if (!prog || prog->bindless.empty())
        return s;
    Context& c = ctx();
    // With 192 combined units, base is 160 and the empty unit is 191.
    const GLint base = realInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) - ReservedUnits;
    const GLuint empty = (GLuint)(base + ReservedUnits - 1);   // never bound: samples nothing
    for (size_t j = 0; j < prog->bindless.size() && (GLint)j < ReservedUnits - 1; ++j) {
        GLint loc = prog->bindless[j];
        auto v = prog->values.find(loc);
        GLuint64 h = v == prog->values.end() ? 0 : v->second;
        auto it = h ? c.handles.find(h) : c.handles.end();
        // Only a handle that is set but unknown or non-resident is reported; an unset location
        // silently samples the empty unit.
        if (h && (it == c.handles.end() || !it->second.resident)) {
            raise(GL_INVALID_OPERATION, "%s: program %u samples through handle 0x%llx, which is %s", fn, name,
                  (unsigned long long)h, it == c.handles.end() ? "no handle" : "not resident");
            h = 0;
        }
        GLuint unit = empty;
        if (h) {
            unit = (GLuint)base + (GLuint)j;
            REAL(glBindTextureUnit)(unit, it->second.texture);
            s.units.push_back(unit);
        }
        // Set on the program in use, where every location in the list belongs; the driver's
        // uniform call is used directly.
        REAL(glUniform1i)(loc, (GLint)unit);
    }
    return s;
}

// Clears the units after the call, so the reserved units hold no textures between draws.
void unbind(const Sampling& s)
{
    for (GLuint u : s.units)
        REAL(glBindTextureUnit)(u, 0);
}

// The checks run against the state before the draw, and the handles stay bound only for this one
// call; draws mark no buffer as written.
#define DRAW_CALL(name, params, args, indexed, indirect)                                                       \
    void APIENTRY w_##name params                                                                               \
    {                                                                                                           \
        static auto real = (decltype(epoxy_##name))proc(#name);                                                 \
        GLuint program = 0;                                                                                     \
        Program* prog = currentProgram(&program);                                                               \
        checkDrawReads(#name, indexed, indirect);                                                               \
        checkStorageReads(#name, prog);                                                                         \
        Sampling s = bindHandles(#name, prog, program);                                                         \
        real args;                                                                                              \
        unbind(s);                                                                                              \
    }

// The two flags pick the index and indirect-command checks for each draw.
DRAW_CALL(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), false, false)
DRAW_CALL(glDrawArraysInstanced, (GLenum mode, GLint first, GLsizei count, GLsizei instances),
          (mode, first, count, instances), false, false)
DRAW_CALL(glMultiDrawArrays, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount),
          (mode, first, count, drawcount), false, false)
DRAW_CALL(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices),
          true, false)
DRAW_CALL(glDrawRangeElements, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices),
          (mode, start, end, count, type, indices), true, false)
DRAW_CALL(glDrawElementsInstanced, (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances),
          (mode, count, type, indices, instances), true, false)
DRAW_CALL(glDrawElementsBaseVertex, (GLenum mode, GLsizei count, GLenum type, const void* indices, GLint basevertex),
          (mode, count, type, indices, basevertex), true, false)
DRAW_CALL(glDrawArraysIndirect, (GLenum mode, const void* indirect), (mode, indirect), false, true)
DRAW_CALL(glDrawElementsIndirect, (GLenum mode, GLenum type, const void* indirect), (mode, type, indirect), true, true)

void APIENTRY w_glDispatchCompute(GLuint x, GLuint y, GLuint z)
{
    GLuint program = 0;
    // Reads are checked before the dispatch and writes are marked after it. Two dispatches writing
    // and then reading one buffer with no barrier between them raise at the second.
    Program* prog = currentProgram(&program);
    checkStorageReads("glDispatchCompute", prog);
    Sampling s = bindHandles("glDispatchCompute", prog, program);
    REAL(glDispatchCompute)(x, y, z);
    unbind(s);
    markDispatchWrites(prog);
}

void APIENTRY w_glDispatchComputeIndirect(GLintptr indirect)
{
    GLuint program = 0;
    Program* prog = currentProgram(&program);
    // The indirect buffer also needs the command bit.
    needBarrier("glDispatchComputeIndirect", (GLuint)realInt(GL_DISPATCH_INDIRECT_BUFFER_BINDING),
                GL_COMMAND_BARRIER_BIT);
    checkStorageReads("glDispatchComputeIndirect", prog);
    Sampling s = bindHandles("glDispatchComputeIndirect", prog, program);
    REAL(glDispatchComputeIndirect)(indirect);
    unbind(s);
    markDispatchWrites(prog);
}

// ---------------------------------------------------------------- installation

__attribute__((constructor)) void install()
{
// Runs when the library loads, before the program's main, and points libepoxy's function pointers
// at the wrappers, so the program's GL calls through libepoxy reach them.
#define HOOK(name) epoxy_##name = w_##name
    HOOK(glGetIntegerv);
    HOOK(glGetStringi);
    HOOK(glGetString);
    HOOK(glGetError);
    HOOK(glShaderSource);
    HOOK(glLinkProgram);
    HOOK(glDeleteShader);
    HOOK(glDeleteProgram);
    HOOK(glGetTextureHandleARB);
    HOOK(glIsTextureHandleResidentARB);
    HOOK(glMakeTextureHandleResidentARB);
    HOOK(glMakeTextureHandleNonResidentARB);
    HOOK(glUniformHandleui64ARB);
    HOOK(glDeleteTextures);
    HOOK(glTexImage1D);
    HOOK(glTexImage2D);
    HOOK(glTexImage3D);
    HOOK(glCopyTexImage2D);
    HOOK(glCompressedTexImage2D);
    HOOK(glTexStorage1D);
    HOOK(glTexStorage2D);
    HOOK(glTexStorage3D);
    HOOK(glTexParameteri);
    HOOK(glTexParameterf);
    HOOK(glTexParameteriv);
    HOOK(glTexParameterfv);
    HOOK(glTexParameterIiv);
    HOOK(glTexParameterIuiv);
    HOOK(glGenerateMipmap);
    HOOK(glTextureParameteri);
    HOOK(glTextureParameterf);
    HOOK(glTextureParameteriv);
    HOOK(glTextureParameterfv);
    HOOK(glTextureStorage2D);
    HOOK(glTextureStorage3D);
    HOOK(glGenerateTextureMipmap);
    HOOK(glTexBuffer);
    HOOK(glMemoryBarrier);
    HOOK(glGetBufferSubData);
    HOOK(glBufferSubData);
    HOOK(glMapBufferRange);
    HOOK(glMapBuffer);
    HOOK(glCopyBufferSubData);
    HOOK(glDrawArrays);
    HOOK(glDrawArraysInstanced);
    HOOK(glMultiDrawArrays);
    HOOK(glDrawElements);
    HOOK(glDrawRangeElements);
    HOOK(glDrawElementsInstanced);
    HOOK(glDrawElementsBaseVertex);
    HOOK(glDrawArraysIndirect);
    HOOK(glDrawElementsIndirect);
    HOOK(glDispatchCompute);
    HOOK(glDispatchComputeIndirect);
#undef HOOK
}

} // namespace

extern "C" {

// A context's objects go with it: a later context may reuse its address and its names.
void SDL_GL_DeleteContext(void* context)
{
    // Found by name under RTLD_NEXT, so preloading makes this function take the place of SDL's;
    // the context's state is dropped before SDL deletes it.
    static auto real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_DeleteContext");
    s_contexts.erase(context);
    if (real)
        real(context);
}

// Lets a test see that the stand-in is loaded.
__attribute__((visibility("default"))) int velmora_bindless_stand_in() { return 1; }

} // extern "C"
