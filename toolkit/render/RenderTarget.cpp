/*
 * Wraps framebuffers around textures made elsewhere. RenderTarget keeps parallel lists of colour
 * attachment points and textures, in the order they were added, and resets the draw buffers after
 * each addition. GBuffer takes its five textures from the global texture pool and fixes them to
 * four colour points and depth. Every call binds its framebuffer, attaches, and binds 0 again
 * before returning.
 */
#include "toolkit/render/RenderTarget.hpp"
#include "runtime/Globals.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>

namespace FW {

RenderTarget::RenderTarget(GLuint depthTexture) : framebuffer(0)
{
    // The depth texture is attached only here; setTexture reaches colour attachments alone, so it
    // cannot be replaced later.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RenderTarget::~RenderTarget() {}

void RenderTarget::bind() { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

void RenderTarget::unbind() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void RenderTarget::addColorAttachment(S32 index, GLuint texture)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Duplicates are checked by enum value: adding index 2 after index 0 gives {ATTACHMENT0,
    // ATTACHMENT2}, and getTexture(1) then returns the index-2 texture.
    GLenum attachment = (GLenum)(GL_COLOR_ATTACHMENT0 + index);
    if (std::find(attachments.begin(), attachments.end(), attachment) != attachments.end())
        exitWithMessage("GL_COLOR_ATTACHMENT%d is already in use\n", index);
    attachments.push_back(attachment);
    textures.push_back(texture);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
    // The draw buffers are reset to the whole list each time, so fragment output n goes to the
    // n-th attachment added, whatever its index.
    glDrawBuffers((GLsizei)attachments.size(), attachments.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// An index outside the attachments is a programming error; stop with a message rather
// than read or write past the vectors.
static void checkAttachmentIndex(const char* what, S32 i, size_t count)
{
    // i equal to count is out of range too: with two attachments added, only 0 and 1 pass.
    if (i < 0 || (size_t)i >= count)
        FW::fail("RenderTarget::%s: no colour attachment number %d (%d added)", what, i, (int)count);
}

GLuint RenderTarget::getTexture(S32 i) const
{
    checkAttachmentIndex("getTexture", i, textures.size());
    return textures[(size_t)i];
}

void RenderTarget::setTexture(S32 i, GLuint texture)
{
    checkAttachmentIndex("setTexture", i, textures.size());
    textures[(size_t)i] = texture;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The attachment point stays the one added and only its texture changes, so the draw buffers
    // need no reset.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachments[(size_t)i], GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// ---------------------------------------------------------------------------------------

static const GLenum s_gbufferDrawBuffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                               GL_COLOR_ATTACHMENT3};

GBuffer::GBuffer(S32 w, S32 h)
    : width(w), height(h), framebuffer(0), depthValue(0), diffuse(0), normal(0), position(0), depth(0)
{
    init();
}

void GBuffer::init()
{
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);

    // These descriptions are pool keys. The three colour layers share one key, and each acquire of
    // it hands out a different free texture or a new one.
    const TextureDesc oneChannel = {GL_R32F, width, height, GL_RED, GL_FLOAT};
    const TextureDesc depthKey = {GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT};
    const TextureDesc colour = {GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT};

    depthValue = g_texturePool->acquire(oneChannel)->glTexture;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, depthValue, 0);
    depth = g_texturePool->acquire(depthKey)->glTexture;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    diffuse = g_texturePool->acquire(colour)->glTexture;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, diffuse, 0);
    normal = g_texturePool->acquire(colour)->glTexture;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, normal, 0);
    position = g_texturePool->acquire(colour)->glTexture;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, position, 0);

    // Here draw buffer n is attachment n, so fragment outputs 0..3 reach diffuse, normal, position
    // and depthValue.
    glDrawBuffers(4, s_gbufferDrawBuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void GBuffer::reattach()
{
    // The depth attachment is left as it was; only the colour points and the draw buffers are
    // restored.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, depthValue, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, diffuse, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, normal, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, position, 0);
    glDrawBuffers(4, s_gbufferDrawBuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void writeGBufferNormalAndDepthValue(bool on)
{
    const GLboolean w = on ? GL_TRUE : GL_FALSE;
    // The indices are draw buffer slots; with the G-buffer's draw buffers, slot 1 is normal and
    // slot 3 is depthValue.
    glColorMaski(1, w, w, w, w);
    glColorMaski(3, w, w, w, w);
}

} // namespace FW
