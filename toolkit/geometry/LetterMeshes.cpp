/*
 * Builds 3D text from per-character meshes. letterFileName maps a character to its font file,
 * loadLetterMeshes fills a 128-entry table by character code with upright meshes, and
 * buildTextMesh copies table entries into a grid of cells and merges them into one new mesh. The
 * table must be loaded before text is built.
 */
#include "toolkit/geometry/LetterMeshes.hpp"
#include "platform/Types.hpp"
#include <cctype>
#include <cstdio>

namespace FW {

std::string letterFileName(char c)
{
    // '<' gets a spelled-out file name; every other character is used as its own name.
    if (c == '<')
        return "less.obj";
    return std::string(1, c) + ".obj";
}

int loadLetterMeshes(MeshBase* table[128], const std::string& folder)
{
    std::string chars;
    for (char c = 'a'; c <= 'z'; ++c)
        chars += c;
    chars += "<3!";
    // Upright: (x, y, z) -> (x, -z, y), then up by 2.7.
    Mat4f A = Mat4f::translate(Vec3f(0, 2.7f, 0)) * Mat4f(Mat3f::rotation(Vec3f(1, 0, 0), 1.5707964f));
    int loaded = 0;
    for (char c : chars) {
        std::string path = folder + "/" + letterFileName(c);
        MeshBase* mesh = importMesh(path.c_str());
        if (!mesh) {
            const char* why = getError();
            printf("Letter mesh %s is skipped: %s\n", path.c_str(), why ? why : "it could not be read");
            clearError();
            continue;
        }
        mesh->xform(A);
        // All the loaded characters are below 128, so each indexes the table in range.
        table[(unsigned char)c] = mesh;
        ++loaded;
    }
    return loaded;
}

MeshBase* buildTextMesh(MeshBase* const table[128], const std::string& text)
{
    MeshBase* result = new MeshBase(true, true, true);
    S32 line = 0, column = 0;
    for (char raw : text) {
        unsigned char ch = (unsigned char)raw;
        if (ch == '\n') {
            ++line;
            column = 0;
            continue;
        }
        if (ch == '\r')
            continue;
        // Upper-case bytes look up lower-case meshes; the key < 128 test keeps the table index in
        // range.
        unsigned char key = (unsigned char)std::tolower(ch);
        const MeshBase* glyph = (ch != ' ' && key < 128) ? table[key] : nullptr;
        if (glyph) {
            // The copy is transformed so the table's mesh stays as loaded for later glyphs.
            MeshBase copy(*glyph);
            // Example: in "ai", 'a' sits at x = -0.8 and 'i' at x = 2.5, since 'i' is not shifted.
            F32 x = kLetterAdvance * (F32)column + (key == 'i' ? 0.0f : kLetterShift);
            F32 y = 0.0f * (F32)column - (F32)(kLineAdvance * line);
            F32 z = 0.0f * (F32)column;
            Mat4f M = Mat4f::translate(Vec3f(x, y, z)) * Mat4f::scale(Vec3f(kLetterScale));
            copy.xform(M);
            result->append(copy);
        }
        // Blanks and bytes without a mesh still use a cell, leaving a gap.
        ++column;
    }
    return result;
}

} // namespace FW
