// Texture pool: keys, immutable storage, the 128-entry cap and the restored binding.
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "tests/support/GLTest.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace FW;

namespace {

// Each test gets a fresh pool after a window is open, and TearDown destroys the pool before
// closing the window, the reverse of SetUp's order.
class PoolTest : public vtest::GLTest {
protected:
    // A pool of the test's own, not the global one.
    void SetUp() override
    {
        // Set before any test forks, since several tests here use EXPECT_EXIT with a GL context
        // already open.
        vtest::useThreadsafeDeathTests();
        openWindow();
        pool.reset(new TexturePool());
    }
    void TearDown() override
    {
        pool.reset();
        closeWindow();
    }
    std::unique_ptr<TexturePool> pool;
};

// A key of internal format, width, height, format and type, in that order, as the field-by-field
// test below shows: an RGBA32F texture of 8 by 4.
const TextureDesc Colour = {GL_RGBA32F, 8, 4, GL_RGBA, GL_FLOAT};

// Leaves tex bound to GL_TEXTURE_2D afterwards, so tests that check the binding rebind explicitly
// first; v stays 0 if the query writes nothing.
GLint texParam(GLuint tex, GLenum pname)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
    return v;
}

// Queries mip level 0 only, the single level each pool texture is given.
GLint levelParam(GLuint tex, GLenum pname)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, pname, &v);
    return v;
}

// Every one of the table's fixed slots starts zeroed, not just the first count of them.
TEST_F(PoolTest, StartsEmpty)
{
    EXPECT_EQ(pool->count, 0u);
    for (const PooledTexture& e : pool->entries) {
        EXPECT_EQ(e.glTexture, 0u);
        EXPECT_EQ(e.inUse, 0);
        EXPECT_EQ(e.desc.width, 0);
    }
}

// An entry in use is never shared, so a second request with an equal key makes a new texture in
// the next table slot.
TEST_F(PoolTest, TheSameKeyTwiceGivesTwoTextures)
{
    PooledTexture* a = pool->acquire(Colour);
    PooledTexture* b = pool->acquire(Colour);
    ASSERT_NE(a, b);
    EXPECT_NE(a->glTexture, b->glTexture);
    EXPECT_EQ(a->inUse, 1);
    EXPECT_EQ(b->inUse, 1);
    EXPECT_EQ(pool->count, 2u);
    EXPECT_EQ(a, &pool->entries[0]);
    EXPECT_EQ(b, &pool->entries[1]);
}

// After release, the same key finds the freed slot a again instead of growing the table, so count
// stays at 2.
TEST_F(PoolTest, AReleasedEntryIsHandedOutAgain)
{
    PooledTexture* a = pool->acquire(Colour);
    pool->acquire(Colour);
    pool->release(a);
    EXPECT_EQ(a->inUse, 0);
    EXPECT_EQ(pool->acquire(Colour), a);
    EXPECT_EQ(pool->count, 2u);
}

TEST_F(PoolTest, KeysDifferingInAnyFieldAreDifferentKeys)
{
    // Each row after the first changes exactly one field of the first, so any field left out of
    // the key comparison would make two rows share an entry.
    const TextureDesc keys[] = {
        {GL_RGBA32F, 8, 4, GL_RGBA, GL_FLOAT},       {GL_RGBA16F, 8, 4, GL_RGBA, GL_FLOAT},
        {GL_RGBA32F, 9, 4, GL_RGBA, GL_FLOAT},       {GL_RGBA32F, 8, 5, GL_RGBA, GL_FLOAT},
        {GL_RGBA32F, 8, 4, GL_RGB, GL_FLOAT},        {GL_RGBA32F, 8, 4, GL_RGBA, GL_HALF_FLOAT},
    };
    for (const TextureDesc& k : keys)
        pool->release(pool->acquire(k));   // each entry free again at once
    // Every key found no free entry of its own kind, so each made a texture.
    EXPECT_EQ(pool->count, 6u);
    // And every key now finds its own entry again.
    for (U32 i = 0; i < 6; ++i)
        EXPECT_EQ(pool->acquire(keys[i]), &pool->entries[i]) << i;
}

// Each case pairs a key with the internal format GL should report back for level 0.
TEST_F(PoolTest, TexturesHaveImmutableStorageOfTheKeyAndTheirFilters)
{
    struct Case { TextureDesc key; GLint internal; };
    const Case cases[] = {
        {{GL_RGBA32F, 8, 4, GL_RGBA, GL_FLOAT}, GL_RGBA32F},
        {{GL_DEPTH_COMPONENT32F, 16, 2, GL_DEPTH_COMPONENT, GL_FLOAT}, GL_DEPTH_COMPONENT32F},
        {{GL_R32F, 3, 7, GL_RED, GL_FLOAT}, GL_R32F},
        {{GL_RG16F, 5, 5, GL_RG, GL_FLOAT}, GL_RG16F},
    };
    for (const Case& c : cases) {
        PooledTexture* e = pool->acquire(c.key);
        EXPECT_TRUE(e->desc == c.key);
        GLuint t = e->glTexture;
        EXPECT_EQ(levelParam(t, GL_TEXTURE_WIDTH), c.key.width);
        EXPECT_EQ(levelParam(t, GL_TEXTURE_HEIGHT), c.key.height);
        EXPECT_EQ(levelParam(t, GL_TEXTURE_INTERNAL_FORMAT), c.internal);
        // The storage is immutable with one level, and the filter and wrap values below are the
        // ones the pool sets on every texture it makes.
        EXPECT_EQ(texParam(t, GL_TEXTURE_IMMUTABLE_FORMAT), GL_TRUE);
        EXPECT_EQ(texParam(t, GL_TEXTURE_IMMUTABLE_LEVELS), 1);
        EXPECT_EQ(texParam(t, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
        EXPECT_EQ(texParam(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(texParam(t, GL_GENERATE_MIPMAP), GL_TRUE);
        EXPECT_EQ(texParam(t, GL_TEXTURE_WRAP_S), GL_REPEAT);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Checked twice, with a texture of the test's own bound and with 0 bound, so restoring to a fixed
// value would fail one of the two.
TEST_F(PoolTest, ThePreviousBindingIsRestored)
{
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glBindTexture(GL_TEXTURE_2D, mine);
    pool->acquire(Colour);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, mine);

    glBindTexture(GL_TEXTURE_2D, 0);
    pool->acquire(Colour);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(PoolTest, Exactly128TexturesThenTheNextRequestStopsTheProgram)
{
    const TextureDesc tiny = {GL_R32F, 1, 1, GL_RED, GL_FLOAT};
    for (U32 i = 0; i < TexturePool::MaxTextures; ++i)
        ASSERT_NE(pool->acquire(tiny)->glTexture, 0u);
    EXPECT_EQ(pool->count, 128u);
    // The message is printed on stdout, but the death test matches stderr, so the child first
    // points stdout at stderr.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            pool->acquire(tiny);
        },
        ::testing::ExitedWithCode(1), "Could not allocate texture\\. Max texture count reached\\.");
}

TEST_F(PoolTest, ReleasingAnAddressOutsideTheTableChangesNothing)
{
    PooledTexture* a = pool->acquire(Colour);
    // Same contents as a but another address, so release must go by address: both this copy and
    // the one-past-the-end pointer are refused.
    PooledTexture stranger = *a;
    ::testing::internal::CaptureStdout();
    pool->release(&stranger);
    pool->release(pool->entries + TexturePool::MaxTextures);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot release the address\nCannot release the address\n");
    EXPECT_EQ(a->inUse, 1);
}

// clearEntries zeroes the slots but leaves count at 2, so later slot positions stay where they
// were.
TEST_F(PoolTest, ClearEntriesKeepsTheCount)
{
    pool->acquire(Colour);
    pool->acquire(Colour);
    pool->clearEntries();
    EXPECT_EQ(pool->count, 2u);
    EXPECT_EQ(pool->entries[0].glTexture, 0u);
    EXPECT_EQ(pool->entries[1].inUse, 0);
}

// A texture made without the pool: linear filtering, clamped wrapping, the binding back at 0 and
// the pool's count untouched.
TEST_F(PoolTest, AFloatTextureOutsideThePool)
{
    GLuint t = createFloatTexture(6, 3);
    EXPECT_NE(t, 0u);
    EXPECT_EQ(levelParam(t, GL_TEXTURE_WIDTH), 6);
    EXPECT_EQ(levelParam(t, GL_TEXTURE_HEIGHT), 3);
    EXPECT_EQ(texParam(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParam(t, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(texParam(t, GL_TEXTURE_WRAP_T), GL_CLAMP);
    GLint bound = -1;
    glBindTexture(GL_TEXTURE_2D, 0);
    createFloatTexture(2, 2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(pool->count, 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
