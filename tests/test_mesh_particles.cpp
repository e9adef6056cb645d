// Mesh-surface particles and low-discrepancy sample sets: the material list and its shared
// texture handles, both emission rules on small fixtures with seeded generators, the sample
// strata; then, with a GL context, the upload, the record layouts as a compute shader sees
// them, and the bind-around-draw of the handles.
#include "platform/Window.hpp"
#include "toolkit/compute/LdSamples.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

// Four submeshes: 0 and 1 share one diffuse texture, 2 has none, 3 has no triangles.
MeshBase makeFixture()
{
    MeshBase mesh(true, false, true);
    // All six vertices lie in z = 0. Triangles (0,1,2) and (1,3,2) halve the 2 by 2 square at the
    // origin, and (1,4,3) and (3,4,5) halve the square from x 2 to 4, so every triangle has area
    // 2.
    const Vec3f pos[6] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {4, 0, 0}, {4, 2, 0}};
    // Normals vary per vertex. The first triangle is all +z, while the second mixes +z and -z, so
    // only the first triangle fixes every particle's normal exactly.
    const Vec3f nrm[6] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    mesh.resizeVertices(6);
    for (int i = 0; i < 6; ++i) {
        mesh.setPosition(i, pos[i]);
        mesh.setNormal(i, nrm[i]);
        // The texture coordinate (x / 4, y / 2) is linear in position, so a particle's u and v can
        // be checked from its position alone. Every vertex lands in [0, 1].
        mesh.setTexCoord(i, Vec2f(pos[i].x / 4.0f, pos[i].y / 2.0f));
    }
    // One Image sits behind both submeshes' textures, so imageKey gives them a single key.
    Image* img = new Image(Vec2i(2, 2));
    Texture shared(img, "shared.png");
    // All four submeshes exist before any indices are added, since mutableIndices indexes an
    // existing submesh.
    for (int s = 0; s < 4; ++s)
        mesh.addSubmesh();
    mesh.mutableIndices(0).push_back(Vec3i(0, 1, 2));
    mesh.mutableIndices(1).push_back(Vec3i(1, 3, 2));
    mesh.mutableIndices(2).push_back(Vec3i(1, 4, 3));
    // Submesh 2 gets two triangles and submesh 3 none.
    mesh.mutableIndices(2).push_back(Vec3i(3, 4, 5));
    mesh.material(0).textures[MeshBase::TextureType_Diffuse] = shared;
    mesh.material(1).textures[MeshBase::TextureType_Diffuse] = shared;
    mesh.material(0).diffuse = Vec4f(1, 0, 0, 0.5f);
    mesh.material(2).diffuse = Vec4f(0, 1, 0, 1);
    return mesh;
}

// The key is the address of the Texture's Image. Copies of one Texture share it, so
// buildParticleMaterials counts them as one texture.
U64 imageKey(const Texture& t) { return (U64)(uintptr_t)t.getImage(); }

bool insideTriangle(const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c)
{
    // Barycentric test in the triangle's plane, with a little slack for rounding.
    Vec3f v0 = b - a, v1 = c - a, v2 = p - a;
    // With edge vectors v0 and v1 and offset v2 from a, the weights of v0 and v1 come from the 2
    // by 2 normal equations. Example: p = (1, 1, 0) on (0,0,0), (2,0,0), (0,2,0) gives d00 = d11 =
    // 4, d01 = 0, d20 = d21 = 2, so v = w = 0.5; their sum is 1, which puts p on the edge.
    F32 d00 = v0.dot(v0), d01 = v0.dot(v1), d11 = v1.dot(v1), d20 = v2.dot(v0), d21 = v2.dot(v1);
    F32 den = d00 * d11 - d01 * d01;
    F32 v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den;
    Vec3f n = v0.cross(v1).normalized();
    // The distance from the plane must also be under 1e-4, so a point with the right weights but
    // off the plane fails.
    return v >= -1e-5f && w >= -1e-5f && v + w <= 1.0f + 1e-5f && std::fabs(n.dot(v2)) < 1e-4f;
}

} // namespace

TEST(MeshParticles, MaterialsShareOneHandlePerTexture)
{
    MeshBase mesh = makeFixture();
    std::vector<U64> textures;
    // The vector receives one key per distinct texture, and each material's textureIndex points
    // into it.
    std::vector<ParticleMaterial> mats = buildParticleMaterials(mesh, imageKey, textures);
    ASSERT_EQ(mats.size(), 4u);
    // Submesh 2 has no texture and submesh 3 has no triangles; both still get a material, with
    // index -1.
    const S32 expected[4] = {0, 0, -1, -1};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(mats[s].textureIndex, expected[s]) << "submesh " << s;
        // reserved holds -1 in every material built here.
        EXPECT_EQ(mats[s].reserved, -1);
    }
    EXPECT_EQ(textures.size(), 1u);
    EXPECT_EQ(mats[0].diffuse, Vec3f(1, 0, 0));   // alpha dropped
    EXPECT_EQ(mats[2].diffuse, Vec3f(0, 1, 0));
}

TEST(MeshParticles, PerTriangleRuleFillsEachTriangleInOrder)
{
    MeshBase mesh = makeFixture();
    Random rnd(7);
    const S32 k = 25;
    // 25 particles on each of the 4 triangles gives 100 records.
    std::vector<MeshParticle> ps = emitPerTriangle(mesh, k, rnd);
    ASSERT_EQ(ps.size(), (size_t)k * 4);
    // Triangles in submesh-then-triangle order, with their submesh.
    std::vector<std::pair<Vec3i, int>> tris;
    // The walk the emitter is expected to follow: submeshes 0 to 3, and triangles in index order
    // within each.
    for (int s = 0; s < mesh.numSubmeshes(); ++s)
        for (const Vec3i& t : mesh.indices(s))
            tris.push_back({t, s});
    for (size_t j = 0; j < ps.size(); ++j) {
        // Record j belongs to triangle j / k. For example, j = 60 with k = 25 falls on triangle 2,
        // the first of submesh 2.
        const auto& tri = tris[j / k];
        EXPECT_TRUE(insideTriangle(ps[j].position, mesh.getPosition(tri.first.x), mesh.getPosition(tri.first.y),
                                   mesh.getPosition(tri.first.z)))
            << "particle " << j;
        // The submesh index is stored as a float, so it is compared as one.
        EXPECT_EQ(ps[j].submesh, (F32)tri.second);
        // A freshly emitted record sits at its rest position.
        EXPECT_EQ(ps[j].restPosition, ps[j].position);
        F32 len = ps[j].normal.length();
        // Unit length, or exactly zero where the interpolated normal cancels, as it can on the
        // second triangle.
        EXPECT_TRUE(len == 0.0f || std::fabs(len - 1.0f) < 1e-5f);
        // The weights are convex and the fixture's coordinates lie in [0, 1], so u must too.
        EXPECT_GE(ps[j].u, 0.0f);
        EXPECT_LE(ps[j].u, 1.0f + 1e-6f);
    }
}

TEST(MeshParticles, ASlotWithoutAnImageOfPositiveSizeHasNoTexture)
{
    struct Case { Vec2i size; bool hasImage; S32 expected; };
    // A zero width or height counts as no texture, as does a slot with no image at all.
    const Case cases[] = {
        {Vec2i(4, 4), true, 0},
        {Vec2i(0, 4), true, -1},
        {Vec2i(4, 0), true, -1},
        {Vec2i(0, 0), false, -1},
    };
    for (const Case& c : cases) {
        MeshBase mesh;
        mesh.addSubmesh();
        if (c.hasImage)
            mesh.material(0).textures[MeshBase::TextureType_Diffuse] = Texture(new Image(c.size));
        // Another slot's image is not the diffuse texture.
        mesh.material(0).textures[MeshBase::TextureType_Specular] = Texture(new Image(Vec2i(2, 2)));
        std::vector<U64> textures;
        std::vector<ParticleMaterial> mats = buildParticleMaterials(mesh, imageKey, textures);
        ASSERT_EQ(mats.size(), 1u);
        EXPECT_EQ(mats[0].textureIndex, c.expected) << c.size.x << " x " << c.size.y;
        // A refused image adds no key.
        EXPECT_EQ(textures.size(), c.expected < 0 ? 0u : 1u);
    }
}

TEST(MeshParticles, HandlesInOrderOfFirstUse)
{
    MeshBase mesh;
    Texture a(new Image(Vec2i(1, 1))), b(new Image(Vec2i(1, 1)));
    // b is used before a, so b gets index 0 and a gets index 1. The nullptr entry leaves a submesh
    // without a diffuse texture.
    const Texture* order[5] = {&b, nullptr, &a, &b, &a};
    for (int s = 0; s < 5; ++s) {
        mesh.addSubmesh();
        if (order[s])
            mesh.material(s).textures[MeshBase::TextureType_Diffuse] = *order[s];
    }
    std::vector<U64> textures;
    std::vector<ParticleMaterial> mats = buildParticleMaterials(mesh, imageKey, textures);
    const S32 expected[5] = {0, -1, 1, 0, 1};
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(mats[s].textureIndex, expected[s]) << s;
    ASSERT_EQ(textures.size(), 2u);
    // Keys are stored in order of first use.
    EXPECT_EQ(textures[0], imageKey(b));
    EXPECT_EQ(textures[1], imageKey(a));
}

TEST(MeshParticles, OneSetOfWeightsForPositionNormalAndTextureCoordinate)
{
    MeshBase mesh = makeFixture();
    Random rnd(5);
    // 50 records on each of the 4 triangles.
    std::vector<MeshParticle> ps = emitPerTriangle(mesh, 50, rnd);
    for (size_t j = 0; j < ps.size(); ++j) {
        // The fixture's texture coordinate is (x / 4, y / 2) at every vertex.
        EXPECT_NEAR(ps[j].u, ps[j].position.x / 4.0f, 1e-5f) << j;
        // Position and texture coordinate use the same weights, so u = x / 4 and v = y / 2 hold
        // for every record.
        EXPECT_NEAR(ps[j].v, ps[j].position.y / 2.0f, 1e-5f) << j;
    }
    // The first triangle's normals are all +z: its particles' normals are exactly +z.
    for (size_t j = 0; j < 50; ++j)
        EXPECT_EQ(ps[j].normal, Vec3f(0, 0, 1)) << j;
}

TEST(MeshParticles, TheSameSeedGivesTheSameParticles)
{
    MeshBase mesh = makeFixture();
    // a and b share seed 42; c takes 43.
    Random a(42), b(42), c(43);
    std::vector<MeshParticle> pa = emitPerTriangle(mesh, 10, a);
    std::vector<MeshParticle> pb = emitPerTriangle(mesh, 10, b);
    std::vector<MeshParticle> pc = emitPerTriangle(mesh, 10, c);
    ASSERT_EQ(pa.size(), pb.size());
    ASSERT_EQ(pa.size(), pc.size());
    int same = 0;
    for (size_t j = 0; j < pa.size(); ++j) {
        EXPECT_EQ(pa[j].position, pb[j].position);
        // Counts records on which seed 43 lands exactly where seed 42 does; none are expected.
        same += pa[j].position == pc[j].position;
    }
    EXPECT_EQ(same, 0) << "another seed gives other points";
}

TEST(MeshParticles, PerTriangleCountsOnEmptyAndZeroCases)
{
    MeshBase mesh = makeFixture();
    Random rnd(1);
    EXPECT_TRUE(emitPerTriangle(mesh, 0, rnd).empty());
    // A negative count yields nothing, the same as zero.
    EXPECT_TRUE(emitPerTriangle(mesh, -3, rnd).empty());
    // With k = 1 there is one record per triangle; submesh 3 has none, so it adds nothing.
    EXPECT_EQ(emitPerTriangle(mesh, 1, rnd).size(), 4u);
    MeshBase none;
    none.addSubmesh();
    // A mesh whose only submesh has no triangles yields nothing under either rule, whatever the
    // count.
    EXPECT_TRUE(emitPerTriangle(none, 20, rnd).empty());
    EXPECT_TRUE(emitByArea(none, 19, rnd).empty());
    EXPECT_TRUE(emitByArea(mesh, 0, rnd).empty());
}

TEST(MeshParticles, CancellingNormalsGiveZeroNotNaN)
{
    MeshBase mesh(true, false, false);
    mesh.resizeVertices(3);
    mesh.setPosition(0, Vec3f(0, 0, 0));
    mesh.setPosition(1, Vec3f(1, 0, 0));
    mesh.setPosition(2, Vec3f(0, 1, 0));
    mesh.setNormal(0, Vec3f(0, 0, 1));
    mesh.setNormal(1, Vec3f(0, 0, -1));
    mesh.setNormal(2, Vec3f(0, 0, 1));
    mesh.addSubmesh();
    mesh.mutableIndices(0).push_back(Vec3i(0, 1, 2));
    // A seeded generator whose draws make a = b = 0.5 exactly cannot be forced, so check
    // the rule itself: weights (0.5, 0.5) over normals +z and -z cancel.
    Vec3f n = barycentricPoint(0.5f, 0.0f, Vec3f(0, 0, 1), Vec3f(0, 0, -1), Vec3f(0, 0, 1));
    EXPECT_EQ(n, Vec3f(0, 0, 0));
    Random rnd(3);
    // Draws near the cancelling point give very short normals; every component must still be a
    // number.
    for (const MeshParticle& p : emitPerTriangle(mesh, 200, rnd)) {
        EXPECT_FALSE(std::isnan(p.normal.x) || std::isnan(p.normal.y) || std::isnan(p.normal.z));
    }
    // Normals that cancel everywhere on the triangle: exactly zero for every particle.
    for (int i = 0; i < 3; ++i)
        mesh.setNormal(i, Vec3f(0, 0, 0));
    // A zero-length interpolated normal must come out as the zero vector, not a division by zero.
    for (const MeshParticle& p : emitPerTriangle(mesh, 50, rnd))
        EXPECT_EQ(p.normal, Vec3f(0, 0, 0));
}

// The corners fix which point each weight belongs to: (0, 0) gives p0, (1, 0) gives p1 and (0, 1)
// gives p2. So the first weight goes with p1, the second with p2, and 1 - a - b with p0.
TEST(MeshParticles, BarycentricCorners)
{
    Vec3f p0(1, 2, 3), p1(4, 5, 6), p2(7, 8, 9);
    EXPECT_EQ(barycentricPoint(0, 0, p0, p1, p2), p0);
    EXPECT_EQ(barycentricPoint(1, 0, p0, p1, p2), p1);
    EXPECT_EQ(barycentricPoint(0, 1, p0, p1, p2), p2);
}

// Every record takes two draws, r1 then r2, and weights a = 1 - sqrt(r1), b = sqrt(r1) r2,
// c = 1 - a - b on the triangle's corners, in submesh-then-triangle order: replaying the
// same seed by hand gives the same records bit for bit.
TEST(MeshParticles, EachRecordReplaysTwoDrawsThroughTheSquareRootWeights)
{
    MeshBase mesh = makeFixture();
    const S32 k = 3;
    Random rnd(21);
    std::vector<MeshParticle> ps = emitPerTriangle(mesh, k, rnd);
    ASSERT_EQ(ps.size(), (size_t)k * 4);

    // A second generator with the same seed replays the draws in the order the emitter takes them,
    // two per record.
    Random replay(21);
    size_t j = 0;
    for (int s = 0; s < mesh.numSubmeshes(); ++s)
        for (const Vec3i& t : mesh.indices(s))
            for (S32 i = 0; i < k; ++i, ++j) {
                // Scaling getU32 by 2^-32 gives r1 in [0, 1); for example, a draw of 2^31 gives
                // 0.5.
                F32 r1 = (F32)replay.getU32() * (1.0f / 4294967296.0f);
                F32 r2 = (F32)replay.getU32() * (1.0f / 4294967296.0f);
                // The square root spreads points evenly over the triangle's area. Example: r1 =
                // 0.25 and r2 = 0.5 give a = 0.5, b = 0.25 and c = 0.25.
                F32 a = 1.0f - std::sqrt(r1);
                F32 b = std::sqrt(r1) * r2;
                F32 c = 1.0f - a - b;
                // c weighs t.x, a weighs t.y and b weighs t.z, the same order barycentricPoint
                // uses.
                Vec3f p = mesh.getPosition(t.x) * c + mesh.getPosition(t.y) * a + mesh.getPosition(t.z) * b;
                Vec2f uv = mesh.getTexCoord(t.x) * c + mesh.getTexCoord(t.y) * a + mesh.getTexCoord(t.z) * b;
                Vec3f n = barycentricPoint(a, b, mesh.getNormal(t.x), mesh.getNormal(t.y), mesh.getNormal(t.z));
                F32 len = n.length();
                EXPECT_EQ(ps[j].position, p) << "record " << j;
                EXPECT_EQ(ps[j].restPosition, p) << "record " << j;
                EXPECT_EQ(ps[j].u, uv.x) << "record " << j;
                EXPECT_EQ(ps[j].v, uv.y) << "record " << j;
                // The replayed normal is divided by its length unless that length is 0.
                EXPECT_EQ(ps[j].normal, len > 0.0f ? n / len : Vec3f(0, 0, 0)) << "record " << j;
                EXPECT_EQ(ps[j].submesh, (F32)s) << "record " << j;
            }

    // The area rule builds each record the same way.
    Random rndArea(22), replayArea(22);
    std::vector<MeshParticle> qs = emitByArea(mesh, 3, rndArea);
    ASSERT_EQ(qs.size(), 3u);
    // The fixture's first triangle has area 2: two records on it, then one on the second.
    const Vec3i tris[3] = {mesh.indices(0)[0], mesh.indices(0)[0], mesh.indices(1)[0]};
    for (int q = 0; q < 3; ++q) {
        F32 r1 = (F32)replayArea.getU32() * (1.0f / 4294967296.0f);
        F32 r2 = (F32)replayArea.getU32() * (1.0f / 4294967296.0f);
        F32 a = 1.0f - std::sqrt(r1);
        F32 b = std::sqrt(r1) * r2;
        F32 c = 1.0f - a - b;
        const Vec3i& t = tris[q];
        Vec3f p = mesh.getPosition(t.x) * c + mesh.getPosition(t.y) * a + mesh.getPosition(t.z) * b;
        EXPECT_EQ(qs[q].position, p) << "area record " << q;
        EXPECT_EQ(qs[q].submesh, q < 2 ? 0.0f : 1.0f) << "area record " << q;
    }
}

TEST(MeshParticles, AreaRuleStopsExactlyAtN)
{
    // Triangle areas 0.5, 2.7 and 10: a pass yields 0 + 2 + 10 = 12 particles.
    MeshBase mesh(true, false, false);
    const Vec3f pos[9] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},          // 0.5
                          {0, 0, 1}, {2.7f, 0, 1}, {0, 2, 1},       // 2.7
                          {0, 0, 2}, {5, 0, 2}, {0, 4, 2}};         // 10
    mesh.resizeVertices(9);
    for (int i = 0; i < 9; ++i) {
        mesh.setPosition(i, pos[i]);
        mesh.setNormal(i, Vec3f(0, 0, 1));
    }
    mesh.addSubmesh();
    for (int t = 0; t < 3; ++t)
        mesh.mutableIndices(0).push_back(Vec3i(3 * t, 3 * t + 1, 3 * t + 2));

    // Each case gives n and how many records it should place on each of the three triangles.
    struct Case { S64 n; int fromFirst, fromSecond, fromThird; };
    const Case cases[] = {
        {12, 0, 2, 10},   // one whole pass
        {5, 0, 2, 3},     // stops inside the third triangle
        {13, 0, 3, 10},   // the second pass restarts at the first triangle
        {30, 0, 6, 24},
    };
    // A fresh generator per case; the counts depend only on n and the areas.
    for (const Case& c : cases) {
        Random rnd(11);
        std::vector<MeshParticle> ps = emitByArea(mesh, c.n, rnd);
        ASSERT_EQ((S64)ps.size(), c.n);
        int counts[3] = {};
        for (const MeshParticle& p : ps)
            counts[(int)std::lround(p.position.z)]++;
        EXPECT_EQ(counts[0], c.fromFirst) << "n = " << c.n;
        EXPECT_EQ(counts[1], c.fromSecond) << "n = " << c.n;
        EXPECT_EQ(counts[2], c.fromThird) << "n = " << c.n;
    }
}

// One triangle smaller than 1 in area gives zero records on every pass; emitByArea must return an
// empty set rather than repeat passes that add nothing.
TEST(MeshParticles, AreaRuleWithOnlySmallTrianglesEnds)
{
    MeshBase mesh(true, false, false);
    mesh.resizeVertices(3);
    // Vertex 0 keeps the position resizeVertices gave it.
    mesh.setPosition(1, Vec3f(0.5f, 0, 0));
    mesh.setPosition(2, Vec3f(0, 0.5f, 0));
    mesh.addSubmesh();
    mesh.mutableIndices(0).push_back(Vec3i(0, 1, 2));
    Random rnd(1);
    EXPECT_TRUE(emitByArea(mesh, 19, rnd).empty());
}

TEST(MeshParticles, CountsPastABufferAreRefused)
{
    MeshBase mesh = makeFixture();
    Random rnd(1);
    // 4 triangles x 2^29 particles does not fit one buffer of 48-byte records.
    EXPECT_TRUE(emitPerTriangle(mesh, 1 << 29, rnd).empty());
    // The area rule refuses a count of 2^40 records as well.
    EXPECT_TRUE(emitByArea(mesh, (S64)1 << 40, rnd).empty());
}

TEST(LdSamples, EveryPointInItsStratumAndAllStrataCovered)
{
    for (U32 n : {1u, 2u, 3u, 5u}) {
        // Called with default arguments.
        SampleSet set = generateLdSamples(n);
        ASSERT_EQ(set.count, n * n);
        ASSERT_EQ(set.samples.size(), (size_t)n * n);
        for (U32 j = 0; j < n; ++j)
            for (U32 k = 0; k < n; ++k) {
                // Sample j * n + k belongs to column j and row k, each of width 1 / n.
                const Vec2f& p = set.samples[j * n + k];
                EXPECT_GE(p.x, (F32)j / n - 1e-6f);
                EXPECT_LE(p.x, (F32)(j + 1) / n + 1e-6f);
                EXPECT_GE(p.y, (F32)k / n - 1e-6f);
                EXPECT_LE(p.y, (F32)(k + 1) / n + 1e-6f);
            }
    }
    // n = 0 gives no samples.
    EXPECT_TRUE(generateLdSamples(0).samples.empty());
}

TEST(LdSamples, UnscrambledSequenceStartsAtTheRadicalInverse)
{
    SampleSet set = generateLdSamples(4, 0, 0);
    // Sample 0 sits on the lower corner of stratum (0, 0).
    EXPECT_EQ(set.samples[0], Vec2f(0, 0));
    // i = 1: x = reverse(1) = 0.5 of the stratum, y = d = 0x80000000 = 0.5, in stratum (0, 1).
    EXPECT_FLOAT_EQ(set.samples[1].x, 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(set.samples[1].y, 0.5f * 0.25f + 0.25f);
    // i = 3: x = 0.75; Sobol y = 0x80000000 ^ 0xC0000000 = 0.25.
    EXPECT_FLOAT_EQ(set.samples[3].x, 0.75f * 0.25f);
    EXPECT_FLOAT_EQ(set.samples[3].y, 0.25f * 0.25f + 0.75f);
}

TEST(LdSamples, TwoCallsDifferAndTheTableStaysInRange)
{
    SampleSet a = generateLdSamples(3), b = generateLdSamples(3);
    // Two calls with default arguments give different sets.
    EXPECT_NE(a.samples, b.samples);
    // Three strata per side, scaled by 12 and offset by -6, keep every value in [-6, 6]. The 36
    // entries form four groups of nine, each a full 3 by 3 set.
    std::vector<Vec2f> table = makeLdSampleTable(3, 12.0f, -6.0f);
    ASSERT_EQ(table.size(), 36u);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_GE(table[i].x, -6.0f);
        EXPECT_LE(table[i].x, 6.0f);
        EXPECT_GE(table[i].y, -6.0f);
        EXPECT_LE(table[i].y, 6.0f);
        // Each group of nine covers the 3 x 3 grid of cells of width 4.
        size_t local = i % 9;
        // min clamps a value of exactly 6 into cell 2. For example, x = 6 gives 12 / 4 = 3,
        // clamped to 2, while x = -1 gives 1.25, which is cell 1.
        int cellX = std::min(2, (int)std::floor((table[i].x + 6.0f) / 4.0f));
        int cellY = std::min(2, (int)std::floor((table[i].y + 6.0f) / 4.0f));
        EXPECT_EQ(cellX, (int)(local / 3)) << i;
        EXPECT_EQ(cellY, (int)(local % 3)) << i;
    }
}

// ----------------------------------------------------------------------------------------
// With a GL context.

namespace {

// A fresh 32 by 32 window per test. TearDown resets the pointer, so GL objects made in a test go
// with that window.
class MeshParticlesGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.reset(new Window());
        window->setSize(Vec2i(32, 32));
        gl = window->getGL();
    }
    void TearDown() override { window.reset(); }

    template <class T>
    static std::vector<T> readBuffer(GLenum target, GLuint buffer, size_t count)
    {
        // Copies the first count * sizeof(T) bytes, then unbinds to 0, so later binding checks see
        // no leftover from the read.
        std::vector<T> v(count);
        glBindBuffer(target, buffer);
        glGetBufferSubData(target, 0, (GLsizeiptr)(count * sizeof(T)), v.data());
        glBindBuffer(target, 0);
        return v;
    }
    // Reports GL_BUFFER_SIZE in bytes, and -1 if the query leaves the value unwritten.
    static GLint bufferSize(GLenum target, GLuint buffer)
    {
        GLint size = -1;
        glBindBuffer(target, buffer);
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        glBindBuffer(target, 0);
        return size;
    }

    std::unique_ptr<Window> window;
    GLContext* gl = nullptr;
};

// Reads every field of the three records the way the owners' shaders do (particles as three
// vec4, materials and attractors as structs), echoes them into a float array in C++ field
// order, then writes new values through the same views.
const char* const LayoutShader = R"(
layout(local_size_x = 1) in;
struct ParticleMaterial { vec3 diffuse; int textureIndex; vec3 specular; int reserved; };
struct Attractor { vec3 position; float strength; };
layout(std430, binding = 0) buffer Particles { vec4 particles[]; };
layout(std430, binding = 1) buffer Materials { ParticleMaterial materials[]; };
layout(std430, binding = 2) buffer Attractors { Attractor attractors[]; };
layout(std430, binding = 3) buffer Echo { float echo[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    uint o = i * 24u;
    vec4 a = particles[3u * i], b = particles[3u * i + 1u], c = particles[3u * i + 2u];
    echo[o + 0u] = a.x; echo[o + 1u] = a.y; echo[o + 2u] = a.z; echo[o + 3u] = a.w;
    echo[o + 4u] = b.x; echo[o + 5u] = b.y; echo[o + 6u] = b.z; echo[o + 7u] = b.w;
    echo[o + 8u] = c.x; echo[o + 9u] = c.y; echo[o + 10u] = c.z; echo[o + 11u] = c.w;
    ParticleMaterial m = materials[i];
    echo[o + 12u] = m.diffuse.x; echo[o + 13u] = m.diffuse.y; echo[o + 14u] = m.diffuse.z;
    echo[o + 15u] = float(m.textureIndex);
    echo[o + 16u] = m.specular.x; echo[o + 17u] = m.specular.y; echo[o + 18u] = m.specular.z;
    echo[o + 19u] = float(m.reserved);
    Attractor t = attractors[i];
    echo[o + 20u] = t.position.x; echo[o + 21u] = t.position.y; echo[o + 22u] = t.position.z;
    echo[o + 23u] = t.strength;

    float f = float(i);
    particles[3u * i] = vec4(100.0 + f, 101.0 + f, 102.0 + f, 0.25);
    particles[3u * i + 1u] = vec4(0.0, 1.0, 0.0, 0.75);
    particles[3u * i + 2u] = vec4(f, -1.0, -2.0, -3.0);
    materials[i].diffuse = vec3(0.5, 0.25, 0.125);
    materials[i].textureIndex = int(i) * 10 + 3;
    materials[i].specular = vec3(1.0, 2.0, 3.0);
    materials[i].reserved = -7;
    attractors[i].position = vec3(f, f * 2.0, f * 3.0);
    attractors[i].strength = 0.5 * f;
}
)";

} // namespace

TEST_F(MeshParticlesGL, ComputeShadersSeeTheRecordsAsTheCodeLaysThemOut)
{
    // Three records of each kind, one per compute invocation.
    const int n = 3;
    std::vector<MeshParticle> ps(n);
    std::vector<ParticleMaterial> ms(n);
    std::vector<Attractor> as(n);
    for (int i = 0; i < n; ++i) {
        // Record i gets b + 1 to b + 24 in field order, with b = 1000 (i + 1), so each echoed
        // float names its own field. For example, record 1's normal.y is 2006, at echo index 24 +
        // 5.
        F32 b = 1000.0f * (F32)(i + 1);
        ps[i].position = Vec3f(b + 1, b + 2, b + 3);
        ps[i].u = b + 4;
        ps[i].normal = Vec3f(b + 5, b + 6, b + 7);
        ps[i].v = b + 8;
        ps[i].submesh = b + 9;
        ps[i].restPosition = Vec3f(b + 10, b + 11, b + 12);
        ms[i].diffuse = Vec3f(b + 13, b + 14, b + 15);
        // The two int fields take small integers instead of b + 16 and b + 20; the check below
        // swaps in their expected values at floats 15 and 19.
        ms[i].textureIndex = 16 + i;
        ms[i].specular = Vec3f(b + 17, b + 18, b + 19);
        ms[i].reserved = -1 - i;
        as[i].position = Vec3f(b + 21, b + 22, b + 23);
        as[i].strength = b + 24;
    }
    GLuint buf[4];
    glGenBuffers(4, buf);
    const void* data[3] = {ps.data(), ms.data(), as.data()};
    // The echo buffer holds 24 floats per record: 12 for the particle, 8 for the material and 4
    // for the attractor.
    const size_t bytes[4] = {n * sizeof(MeshParticle), n * sizeof(ParticleMaterial), n * sizeof(Attractor),
                             n * 24 * sizeof(F32)};
    for (int b = 0; b < 4; ++b) {
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buf[b]);
        glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)bytes[b], b < 3 ? data[b] : nullptr, GL_DYNAMIC_COPY);
        // Buffer b goes to binding point b, matching the shader's binding = 0 to 3.
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b, buf[b]);
    }
    std::unique_ptr<GLContext::Program> prog(GLContext::Program::createCompute(LayoutShader));
    prog->use();
    // n work groups of one invocation each, so invocation i reads and writes record i.
    glDispatchCompute(n, 1, 1);
    // Makes the shader's buffer writes visible to the readback below.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    std::vector<F32> echo = readBuffer<F32>(GL_SHADER_STORAGE_BUFFER, buf[3], n * 24);
    for (int i = 0; i < n; ++i) {
        F32 b = 1000.0f * (F32)(i + 1);
        for (int k = 0; k < 24; ++k) {
            F32 expected = b + (F32)(k + 1);
            if (k == 15)
                expected = (F32)(16 + i);   // textureIndex
            if (k == 19)
                expected = (F32)(-1 - i);   // reserved
            EXPECT_EQ(echo[(size_t)i * 24 + k], expected) << "record " << i << " float " << k;
        }
    }

    // The shader wrote new values through the same views. Reading them back as C++ structs checks
    // that writes land in the matching fields too.
    std::vector<MeshParticle> p2 = readBuffer<MeshParticle>(GL_SHADER_STORAGE_BUFFER, buf[0], n);
    std::vector<ParticleMaterial> m2 = readBuffer<ParticleMaterial>(GL_SHADER_STORAGE_BUFFER, buf[1], n);
    std::vector<Attractor> a2 = readBuffer<Attractor>(GL_SHADER_STORAGE_BUFFER, buf[2], n);
    for (int i = 0; i < n; ++i) {
        F32 f = (F32)i;
        EXPECT_EQ(p2[i].position, Vec3f(100 + f, 101 + f, 102 + f));
        EXPECT_EQ(p2[i].u, 0.25f);
        EXPECT_EQ(p2[i].normal, Vec3f(0, 1, 0));
        EXPECT_EQ(p2[i].v, 0.75f);
        EXPECT_EQ(p2[i].submesh, f);
        // The third vec4 (f, -1, -2, -3) splits into submesh f and restPosition (-1, -2, -3).
        EXPECT_EQ(p2[i].restPosition, Vec3f(-1, -2, -3));
        EXPECT_EQ(m2[i].diffuse, Vec3f(0.5f, 0.25f, 0.125f));
        EXPECT_EQ(m2[i].textureIndex, i * 10 + 3);
        EXPECT_EQ(m2[i].specular, Vec3f(1, 2, 3));
        EXPECT_EQ(m2[i].reserved, -7);
        EXPECT_EQ(a2[i].position, Vec3f(f, 2 * f, 3 * f));
        EXPECT_EQ(a2[i].strength, 0.5f * f);
    }
    for (int b = 0; b < 4; ++b)
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b, 0);
    glDeleteBuffers(4, buf);
}

TEST_F(MeshParticlesGL, EmissionUploadsRecordsMaterialsAndTheVertexArray)
{
    MeshBase mesh = makeFixture();
    MeshParticleSet set;
    // 6 per triangle on 4 triangles gives 24 records.
    emitMeshParticles(set, mesh, Emission_PerTriangle, 6);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    ASSERT_EQ(set.particleCount, 24);
    EXPECT_EQ(set.textureHandles.size(), 1u) << "two submeshes share one texture";
    EXPECT_NE(set.textureHandles[0], 0u);
    // Particle records are 48 bytes each; there are four materials of 32 bytes each, one per
    // submesh.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, set.particleBuffer), 24 * 48);
    EXPECT_EQ(bufferSize(GL_SHADER_STORAGE_BUFFER, set.materialBuffer), 4 * 32);

    std::vector<ParticleMaterial> mats = readBuffer<ParticleMaterial>(GL_SHADER_STORAGE_BUFFER, set.materialBuffer, 4);
    const S32 expected[4] = {0, 0, -1, -1};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(mats[s].textureIndex, expected[s]);
        EXPECT_EQ(mats[s].reserved, -1);
    }
    std::vector<MeshParticle> ps = readBuffer<MeshParticle>(GL_ARRAY_BUFFER, set.particleBuffer, 24);
    for (int j = 0; j < 24; ++j) {
        EXPECT_EQ(ps[j].restPosition, ps[j].position);
        // Submesh 2 has two triangles, so records 12 to 23 carry submesh 2.
        EXPECT_EQ(ps[j].submesh, (F32)(j < 6 ? 0 : j < 12 ? 1 : 2));
    }

    // Attributes 0 to 2 over the records: (position, u), (normal, v), submesh.
    glBindVertexArray(set.particleVao);
    struct Attr { int size, offset; };
    // (position, u) at byte 0, (normal, v) at 16 and submesh at 32, all with stride 48.
    const Attr attrs[3] = {{4, 0}, {4, 16}, {1, 32}};
    for (GLuint a = 0; a < 3; ++a) {
        GLint enabled = 0, size = 0, stride = 0, type = 0, normalized = 1, buffer = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, 1) << a;
        EXPECT_EQ(size, attrs[a].size) << a;
        EXPECT_EQ(stride, 48) << a;
        EXPECT_EQ(type, (GLint)GL_FLOAT) << a;
        EXPECT_EQ(normalized, 0) << a;
        EXPECT_EQ(buffer, (GLint)set.particleBuffer) << a;
        EXPECT_EQ((size_t)pointer, (size_t)attrs[a].offset) << a;
    }
    GLint attr3 = 1;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attr3);
    EXPECT_EQ(attr3, 0) << "the rest position is no attribute";
    glBindVertexArray(0);

    // Emission is expected to leave no vertex array, array buffer or storage buffer bound.
    GLint vao = -1, arrayBuffer = -1, ssbo = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &ssbo);
    EXPECT_EQ(vao, 0);
    EXPECT_EQ(arrayBuffer, 0);
    EXPECT_EQ(ssbo, 0);
}

TEST_F(MeshParticlesGL, TwoEmissionsDrawDifferentPoints)
{
    MeshBase mesh = makeFixture();
    MeshParticleSet a, b;
    emitMeshParticles(a, mesh, Emission_PerTriangle, 8);
    emitMeshParticles(b, mesh, Emission_PerTriangle, 8);
    // 8 per triangle on 4 triangles gives 32 records in each set.
    std::vector<MeshParticle> pa = readBuffer<MeshParticle>(GL_ARRAY_BUFFER, a.particleBuffer, 32);
    std::vector<MeshParticle> pb = readBuffer<MeshParticle>(GL_ARRAY_BUFFER, b.particleBuffer, 32);
    int same = 0;
    for (int j = 0; j < 32; ++j)
        same += pa[j].position == pb[j].position;
    EXPECT_EQ(same, 0) << "the generator is seeded from the clock";
}

TEST_F(MeshParticlesGL, TheAreaRuleUploadsExactlyN)
{
    MeshBase mesh = makeFixture();   // areas 2, 2, 2, 2: two particles per triangle and pass
    MeshParticleSet set;
    // 19 = 8 + 8 + 3: the third pass stops after two records on the first triangle and one on the
    // second.
    emitMeshParticles(set, mesh, Emission_ByArea, 19);
    EXPECT_EQ(set.particleCount, 19);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, set.particleBuffer), 19 * 48);
}

TEST_F(MeshParticlesGL, HandlesAreResidentOnlyAroundTheDraw)
{
    MeshBase mesh = makeFixture();
    MeshParticleSet set;
    emitMeshParticles(set, mesh, Emission_PerTriangle, 4);
    ASSERT_EQ(set.textureHandles.size(), 1u);
    // Emission creates the handle but does not make it resident.
    EXPECT_FALSE(glIsTextureHandleResidentARB(set.textureHandles[0]));

    // Positions are scaled by 0.1, so the fixture's x of up to 4 stays inside clip space.
    const char* vs = "layout(location = 0) in vec4 posAttrib;\n"
                     "void main() { gl_Position = vec4(posAttrib.xy * 0.1, 0.0, 1.0); gl_PointSize = 1.0; }\n";
    // Element 1 holds no handle: read only where a material names it, as the renderers'
    // shaders do (a driver's sampler without a handle is no texture at all).
    const char* fs = "#ifdef NATIVE_BINDLESS\n"
                     "layout(bindless_sampler) uniform sampler2D diffuseSamplers[2];\n"
                     "#else\n"
                     "uniform sampler2D diffuseSamplers[2];\n"
                     "#endif\n"
                     "struct ParticleMaterial { vec3 diffuse; int textureIndex; vec3 specular; int reserved; };\n"
                     "layout(std430, binding = 0) readonly buffer Materials { ParticleMaterial materials[]; };\n"
                     "layout(location = 0) out vec4 c;\n"
                     "void main() { c = texture(diffuseSamplers[0], vec2(0.5)) + vec4(materials[0].diffuse, 0.0);\n"
                     "  if (materials[0].textureIndex == 1) c += texture(diffuseSamplers[1], vec2(0.5)); }\n";
    GLContext::Program prog(vs, fs);
    prog.use();
    // Makes the handle resident, binds the material buffer at storage binding 0, draws, then
    // undoes both.
    drawParticlesWithMaterials(set, &prog);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(glIsTextureHandleResidentARB(set.textureHandles[0])) << "released after the draw";
    if (!hasNativeBindless()) {
        // Emulated: element 0 was pointed at the reserved unit the handle was made resident
        // on; element 1 has no handle and keeps unit 0.
        GLint unit0 = -1, unit1 = -1;
        glGetUniformiv(prog.getHandle(), prog.getUniformLoc("diffuseSamplers[0]"), &unit0);
        glGetUniformiv(prog.getHandle(), prog.getUniformLoc("diffuseSamplers[1]"), &unit1);
        // The emulated path puts handles on units 16 to 31.
        EXPECT_GE(unit0, 16);
        EXPECT_LE(unit0, 31);
        EXPECT_EQ(unit1, 0);
    }
    GLint vao = -1, ssbo = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    // The indexed binding at 0, where the material buffer was bound, is expected back at 0 after
    // the draw.
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 0, &ssbo);
    EXPECT_EQ(vao, 0);
    EXPECT_EQ(ssbo, 0);
    // A program without the sampler array is drawn with all the same.
    GLContext::Program plain(vs, "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    plain.use();
    drawParticlesWithMaterials(set, &plain);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
