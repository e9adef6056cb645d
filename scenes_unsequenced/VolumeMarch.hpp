#pragma once
// The ray-march scene's slab-by-slab volume march. Its file holds the march itself
// (RayMarchScene::marchVolume, declared with the scene) and the arithmetic it rests on,
// declared here: the slab layout, the counts turned into offsets and the normals dispatch,
// which use no GL and are checked on their own.
#include "platform/GL.hpp"
#include "platform/Math.hpp"
#include <cstddef>

namespace FW {

// Six tetrahedra of at most two triangles each.
const S32 MaxMarchVerticesPerCell = 36;
// Storage-buffer barrier for the next pass's reads, buffer-update for a mapping's.
const GLbitfield MarchBarrierBits = GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT;

struct VolumeMarchLayout {
    S32 groupsX = 0;     // ceil(size.x / 4)
    S32 groupsZ = 0;     // ceil(size.z / 4)
    S64 entries = 0;     // groupsX * groupsZ * 64 counts per slab
    S32 slabs = 0;       // ceil(size.y / 4)
};

// False (and an empty layout) when an axis has no cells: nothing is marched then.
bool volumeMarchLayout(const Vec3i& size, VolumeMarchLayout& layout);

// Exclusive prefix sum in place: each entry becomes the total before it, and total the
// sum. A count below 0 or above MaxMarchVerticesPerCell cannot come from the march; the
// walk stops there with false and badIndex set, and the entries are left as they are.
bool countsToOffsets(S32* counts, size_t n, U64& total, size_t& badIndex);

// The smallest G with G^3 work groups of 64 covering `vertices` records, in integers: a
// single-precision cube root of vertices / 64 misses records (for 6,229,505 it gives 46,
// whose 46^3 groups cover 6,229,504).
U32 normalsDispatchSize(U64 vertices);

} // namespace FW
