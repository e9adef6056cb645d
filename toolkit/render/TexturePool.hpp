#pragma once
// The one pool every render-target texture comes from: a fixed table of 128 textures keyed
// by (internal format, width, height, format, type). Nothing in the program gives a
// texture back, so the table is a hard cap on pooled textures over the whole run.
#include "platform/GL.hpp"
#include "platform/Types.hpp"

namespace FW {

struct TextureDesc {
    S32 internalFormat;   // sized internal format, e.g. GL_RGBA32F
    S32 width;
    S32 height;
    S32 format;           // e.g. GL_RGBA; part of the key only
    S32 type;             // e.g. GL_FLOAT; part of the key only

    bool operator==(const TextureDesc& o) const
    {
        return internalFormat == o.internalFormat && width == o.width && height == o.height &&
               format == o.format && type == o.type;
    }
    bool operator!=(const TextureDesc& o) const { return !(*this == o); }
};

struct PooledTexture {
    TextureDesc desc;
    U32 glTexture;
    U8 inUse;             // 1 while handed out
};

class TexturePool {
public:
    static const U32 MaxTextures = 128;

    TexturePool();

    // An unused texture with an equal key, or a new one; marked in use.
    PooledTexture* acquire(const TextureDesc& desc);
    // A new texture with immutable storage in the next entry. The 129th ends the process
    // with "Could not allocate texture. Max texture count reached." and exit code 1.
    PooledTexture* allocate(const TextureDesc& desc);
    // Marks an entry unused; an address outside the table prints "Cannot release the address\n".
    void release(PooledTexture* entry);
    // Zeroes every entry without changing count.
    void clearEntries();

    U32 count;                                 // entries used so far
    PooledTexture entries[MaxTextures];        // entries never move: pointers stay valid
};

// An RGBA float texture outside the pool (linear filtering, GL_CLAMP).
GLuint createFloatTexture(S32 width, S32 height);

} // namespace FW
