/*
 * Keeps a fixed array of textures keyed by their description. acquire hands out the first free
 * entry whose description matches and marks it in use, creating an entry only when no match is
 * free. release marks an entry free for the next acquire of that description. Entries live in the
 * array itself, so returned pointers address array slots.
 */
#include "toolkit/render/TexturePool.hpp"
#include <cstring>

namespace FW {

TexturePool::TexturePool() : count(0)
{
    std::memset(entries, 0, sizeof(entries));
}

PooledTexture* TexturePool::acquire(const TextureDesc& desc)
{
    for (U32 i = 0; i < count; ++i) {
        PooledTexture& e = entries[i];
        // A free match is reused before anything new is made; two holders of one description get
        // different textures while both hold them.
        if (e.desc == desc && e.inUse == 0) {
            e.inUse = 1;
            return &e;
        }
    }
    PooledTexture* e = allocate(desc);
    e->inUse = 1;
    return e;
}

PooledTexture* TexturePool::allocate(const TextureDesc& desc)
{
    // Running out of the fixed capacity ends the process rather than returning null.
    if (count >= MaxTextures)
        exitWithMessage("Could not allocate texture. Max texture count reached.\n");

    // Requests come in the middle of other texture set-up, so the 2D binding survives.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Immutable storage of one level at the described size; its contents are undefined until drawn
    // into.
    glTexStorage2D(GL_TEXTURE_2D, 1, (GLenum)desc.internalFormat, desc.width, desc.height);

    PooledTexture& e = entries[count];
    e.desc = desc;
    e.glTexture = tex;
    e.inUse = 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
    ++count;
    return &e;
}

void TexturePool::release(PooledTexture* entry)
{
    // The only check is whether the address lies inside the array; any other address prints a
    // message and changes nothing.
    if (entry < entries || entry >= entries + MaxTextures) {
        FW::printf("Cannot release the address\n");
        return;
    }
    entry->inUse = 0;
}

void TexturePool::clearEntries()
{
    std::memset(entries, 0, sizeof(entries));
}

GLuint createFloatTexture(S32 width, S32 height)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

} // namespace FW
