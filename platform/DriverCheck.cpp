/*
 * Reads what the current GL context reports into a DriverOffer and compares it with the Needed
 * constants, giving one line of words for each shortfall. The reported values are its version
 * strings, its profile and a few implementation limits. queryDriverOffer must run while a context
 * is current. driverShortfalls, driverNeeds and the two message builders only work on strings
 * built from its result and the constants. Each fatal message joins the shortfall lines, the full
 * list of needs and a one-line description of the driver, so the reader sees both what is missing
 * and what is required.
 */
#include "platform/DriverCheck.hpp"
#include "platform/GL.hpp"
#include <cctype>
#include <cstdio>

namespace FW {

namespace {

std::string glString(GLenum name)
{
    // glGetString gives null when the name is rejected or no context is current; the empty string
    // returned then shows as a placeholder in offerText and parses to 0 in parseGLSLVersion.
    const GLubyte* s = glGetString(name);
    return s ? std::string((const char*)s) : std::string();
}

GLint glInteger(GLenum name)
{
    // Starts at 0 because glGetIntegerv leaves v untouched when the query is rejected, so an
    // unsupported limit reads as 0 and driverShortfalls reports it.
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Decodes the major * 10 + minor form: 45 gives "4.5", 43 gives "4.3".
std::string versionText(int v) { return std::to_string(v / 10) + "." + std::to_string(v % 10); }

std::string glslText(int v)
{
    char buf[16];
    // The minor part is padded to two digits, so 450 prints "4.50" and 460 prints "4.60", the form
    // parseGLSLVersion reads back.
    std::snprintf(buf, sizeof(buf), "%d.%02d", v / 100, v % 100);
    return buf;
}

std::string offerText(const DriverOffer& o)
{
    // Placeholders keep the sentence readable when a driver string came back empty.
    std::string s = o.renderer.empty() ? "an unnamed renderer" : o.renderer;
    s += ", OpenGL " + (o.version.empty() ? std::string("(no version)") : o.version);
    s += ", GLSL " + (o.glsl.empty() ? std::string("(none)") : o.glsl);
    return s;
}

} // namespace

DriverOffer queryDriverOffer()
{
    DriverOffer o;
    o.version = glString(GL_VERSION);
    o.glsl = glString(GL_SHADING_LANGUAGE_VERSION);
    o.renderer = glString(GL_RENDERER);
    // libepoxy gives the version already in the major * 10 + minor form that NeededGLVersion uses,
    // so the version string is never parsed for it.
    o.glVersion = epoxy_gl_version();
    o.glslVersion = parseGLSLVersion(o.glsl);
    // GL_CONTEXT_PROFILE_MASK is a query only from 3.2 on; an older context stays marked as not
    // core.
    if (o.glVersion >= 32)
        o.coreProfile = (glInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    // The limits exist as queries from 4.3 on; an older driver falls short on its version.
    if (o.glVersion >= 43) {
        o.combinedTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
        o.vertexStorageBlocks = glInteger(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS);
        // Read as 64 bits because this limit may exceed what a GLint holds.
        GLint64 bytes = 0;
        glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &bytes);
        o.storageBlockBytes = (long long)bytes;
        o.textureBufferTexels = glInteger(GL_MAX_TEXTURE_BUFFER_SIZE);
    }
    // Clears every pending error flag, including any raised by a rejected query above, so
    // GLContext::checkErrors does not later report an error that came from this probing.
    while (glGetError() != GL_NO_ERROR) {
    }
    return o;
}

int parseGLSLVersion(const std::string& s)
{
    // A digit starts a candidate only when the character before it is not a letter or digit. In
    // "OpenGL ES GLSL ES 3.20" the first candidate is the '3' after a space, and major becomes 3.
    for (size_t i = 0; i < s.size(); ++i) {
        if (!std::isdigit((unsigned char)s[i]) || (i > 0 && std::isalnum((unsigned char)s[i - 1])))
            continue;
        int major = 0, minor = 0, digits = 0;
        size_t j = i;
        while (j < s.size() && std::isdigit((unsigned char)s[j]))
            major = major * 10 + (s[j++] - '0');
        // Digits with no dot after them are not a version, and the scan moves on.
        if (j >= s.size() || s[j] != '.')
            continue;
        // At most two minor digits are read, so "4.60.1" stops at 460.
        for (++j; j < s.size() && std::isdigit((unsigned char)s[j]) && digits < 2; ++j, ++digits)
            minor = minor * 10 + (s[j] - '0');
        // A dot with no digit after it, as in "4.", does not count.
        if (digits == 0)
            continue;
        // A single minor digit counts as tenths: "4.5" gives 450, not 405.
        return major * 100 + (digits == 1 ? minor * 10 : minor);
    }
    // No digits-dot-digits token was found; driverShortfalls words this 0 as "none it names".
    return 0;
}

std::vector<std::string> driverShortfalls(const DriverOffer& o)
{
    std::vector<std::string> out;
    if (o.glVersion < NeededGLVersion)
        out.push_back("OpenGL " + versionText(NeededGLVersion) + ": the driver offers " + versionText(o.glVersion));
    // A core profile lacks the fixed-function state the renderers use, so it is a shortfall even
    // when the version is high enough.
    if (o.coreProfile)
        out.push_back("the compatibility profile: the driver made a core profile context");
    if (o.glslVersion < NeededGLSLVersion)
        out.push_back("GLSL " + glslText(NeededGLSLVersion) + " (\"" + versionLine() + "\"): the driver offers " +
                      (o.glslVersion ? glslText(o.glslVersion) : "none it names"));
    // Below 4.5 the limits are not judged. Under 4.3 they were never queried and sit at 0, so each
    // limit line would only repeat the version shortfall.
    if (o.glVersion < NeededGLVersion)
        return out;
    if (o.combinedTextureUnits < NeededCombinedTextureUnits)
        out.push_back(std::to_string(NeededCombinedTextureUnits) + " combined texture image units: the driver offers " +
                      std::to_string(o.combinedTextureUnits));
    if (o.vertexStorageBlocks < NeededVertexStorageBlocks)
        out.push_back("a shader storage block in the vertex stage: the driver offers " +
                      std::to_string(o.vertexStorageBlocks));
    if (o.storageBlockBytes < NeededStorageBlockBytes)
        out.push_back("shader storage blocks of " + std::to_string(NeededStorageBlockBytes) +
                      " bytes: the driver offers " + std::to_string(o.storageBlockBytes));
    if (o.textureBufferTexels < NeededTextureBufferTexels)
        out.push_back("buffer textures of " + std::to_string(NeededTextureBufferTexels) +
                      " texels: the driver offers " + std::to_string(o.textureBufferTexels));
    return out;
}

std::string driverNeeds()
{
    return "OpenGL " + versionText(NeededGLVersion) + " with the compatibility profile, GLSL " +
           glslText(NeededGLSLVersion) + ", " + std::to_string(NeededCombinedTextureUnits) +
           " combined texture image units, a shader storage block in the vertex stage, shader storage blocks of " +
           std::to_string(NeededStorageBlockBytes) + " bytes and buffer textures of " +
           std::to_string(NeededTextureBufferTexels) + " texels";
}

std::string driverShortfallMessage(const std::string& program, const DriverOffer& offer,
                                   const std::vector<std::string>& shortfalls)
{
    // The program name opens the first sentence, and each shortfall line follows on its own line,
    // indented by two spaces.
    std::string s = program + " cannot run on this OpenGL driver. It needs:\n";
    for (const std::string& line : shortfalls)
        s += "  " + line + "\n";
    s += "All it needs: " + driverNeeds() + ".\n";
    s += "The driver: " + offerText(offer) + ".";
    return s;
}

std::string noContextMessage(const std::string& program, const std::string& why, const DriverOffer* offer)
{
    std::string s = "Could not create an OpenGL " + versionText(NeededGLVersion) + " compatibility profile context (" +
                    why + ").\n" + program + " needs " + driverNeeds() + ".\n";
    // offer is null when no context of any version could be made, so the last sentence says that
    // instead of describing a driver.
    if (offer)
        s += "Without a version request the driver offers: " + offerText(*offer) + ".";
    else
        s += "The driver would not make an OpenGL context of any version.";
    return s;
}

} // namespace FW
