#pragma once
// 3D text: a table of one mesh per character code, loaded from a font folder of OBJ files,
// and a builder that lays a string out in lines of those meshes merged into one mesh.
#include "platform/Mesh.hpp"
#include <string>

namespace FW {

// Layout: cells 2.5 apart from x = 0, lines 3.7 apart downwards from y = 0, letters scaled
// 4.5 and shifted 0.8 to the left (all but 'i').
const F32 kLetterAdvance = 2.5f;
const F64 kLineAdvance = 3.7;
const F32 kLetterScale = 4.5f;
const F32 kLetterShift = -0.8f;

// The font folder's files: a.obj .. z.obj, less.obj ('<'), 3.obj and !.obj.
std::string letterFileName(char c);

// Loads the 29 font files into their entries ('a' to 'z', '<', '3', '!'), each stood
// upright (a quarter turn about x, then lifted by 2.7). A file that is missing or cannot be
// read is skipped with a message naming it and leaves its entry as it was; the count of
// meshes loaded is returned. The caller owns the meshes.
int loadLetterMeshes(MeshBase* table[128], const std::string& folder);

// A new mesh (position, normal, colour, texture coordinate) holding the text laid out; the
// caller owns it. Upper case uses the lower-case meshes; '\n' starts a new line and '\r'
// is ignored; a blank, and any byte without a mesh (codes from 128 on included), leaves its
// cell empty.
MeshBase* buildTextMesh(MeshBase* const table[128], const std::string& text);

} // namespace FW
