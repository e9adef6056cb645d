#pragma once
// The vertex records the GPU volume march writes, and their export as a Wavefront OBJ with
// the triangles grouped by material id.
#include "platform/Math.hpp"
#include <cstddef>
#include <string>
#include <vector>

namespace FW {

// 48 bytes, std430: what a compute shader writes and what is read back unchanged.
struct MarchedVertex {
    Vec3f position;
    F32 materialId;      // integer part names the material
    Vec3f normal;
    F32 reserved0;
    Vec2f texCoord;
    F32 reserved1[2];
};
static_assert(sizeof(MarchedVertex) == 48, "MarchedVertex is three vec4 on the GPU");
static_assert(offsetof(MarchedVertex, materialId) == 12 && offsetof(MarchedVertex, normal) == 16 &&
              offsetof(MarchedVertex, texCoord) == 32, "MarchedVertex layout");

struct MarchedTriangle {
    MarchedVertex v[3];
};
static_assert(sizeof(MarchedTriangle) == 144, "MarchedTriangle is three records");

// The triangle's material: the id at least two corners share (the first corner's when all
// differ), truncated toward zero. A NaN or an id beyond what an int holds counts as 0, so
// a damaged record cannot turn into an arbitrary number.
S32 marchedMaterialId(F32 id);

// Writes "mtllib tarmelin.mtl", the v, vn and vt lines of every triangle in id order, then
// the faces with a "usemtl tarmelinN" line wherever the id changes. Records that do not
// complete a triangle are ignored. A file that cannot be opened or written prints a message
// naming it and returns false.
bool writeMarchedObj(const std::vector<MarchedVertex>& vertices, const std::string& path);

} // namespace FW
