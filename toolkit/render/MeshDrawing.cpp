/*
 * Issues the draws for an imported mesh, one glDrawElements per submesh. setupAttributes binds the
 * mesh's single buffer as the element buffer and wires the four named attributes. Where the mesh
 * lacks an attribute, it switches that location to a constant value. drawWithMaterials then sends
 * the sampler units once and, for each submesh, uploads the material uniforms and binds its three
 * textures before drawing. The two public material draws differ only in primitive mode;
 * drawMeshGeometry skips materials entirely.
 */
#include "toolkit/render/MeshDrawing.hpp"
#include "runtime/Uniforms.hpp"
#include <cstdint>

namespace FW {

namespace {

// A current (constant) attribute value is only read while no array is enabled at its
// location; an array left enabled by an earlier draw would be read instead, possibly
// past its end. So the array goes off first.
S32 constantAttribLoc(GLContext::Program* program, const char* name)
{
    S32 loc = program->getAttribLoc(name);
    if (loc >= 0)
        glDisableVertexAttribArray((GLuint)loc);
    return loc;
}

// Steps shared by all three draws: the mesh buffer as element buffer and the four
// attributes, as arrays where the mesh has them and as constants where it has not.
void setupAttributes(GLContext* gl, MeshBase* mesh, GLContext::Program* program)
{
    const int p = mesh->findAttrib(MeshBase::AttribType_Position, -1);
    const int n = mesh->findAttrib(MeshBase::AttribType_Normal, -1);
    const int c = mesh->findAttrib(MeshBase::AttribType_Color, -1);
    const int t = mesh->findAttrib(MeshBase::AttribType_TexCoord, -1);

    Buffer& vbo = mesh->getVBO();
    vbo.setOwner(Buffer::GL);
    // Vertices and indices live in this same buffer, so binding it as the element buffer lets
    // drawSubmesh pass ofsInVBO as a byte offset into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vbo.getGLBuffer());

    mesh->setGLAttrib(gl, p, program->getAttribLoc("positionAttrib"));

    if (n != -1) {
        mesh->setGLAttrib(gl, n, program->getAttribLoc("normalAttrib"));
    } else {
        // Disabling the array first makes the constant below the value that is actually read,
        // rather than a stale array from an earlier mesh.
        S32 loc = constantAttribLoc(program, "normalAttrib");
        if (loc >= 0)
            glVertexAttrib3f((GLuint)loc, 0.0f, 0.0f, 0.0f);
    }

    if (c != -1) {
        mesh->setGLAttrib(gl, c, program->getAttribLoc("vcolorAttrib"));
    } else {
        S32 loc = constantAttribLoc(program, "vcolorAttrib");
        if (loc >= 0)
            glVertexAttrib4f((GLuint)loc, 1.0f, 1.0f, 1.0f, 1.0f);
    }

    if (t != -1) {
        mesh->setGLAttrib(gl, t, program->getAttribLoc("texCoordAttrib"));
    } else {
        S32 loc = constantAttribLoc(program, "texCoordAttrib");
        if (loc >= 0)
            glVertexAttrib2f((GLuint)loc, 0.0f, 0.0f);
    }
}

void bindMaterialTexture(GLContext::Program* program, int unit, const Texture& tex, const char* flag)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    // The GL texture is bound even when the material has none, and the flag tells the shader
    // whether to sample it. The loop leaves unit 2 active.
    glBindTexture(GL_TEXTURE_2D, tex.getGLTexture(ImageFormat_Own, true));
    sendUniform1i(program, flag, tex.exists() ? 1 : 0);
}

void drawSubmesh(const MeshBase* mesh, int s, GLenum mode)
{
    const MeshBase::Submesh& sm = mesh->submesh(s);
    // The submesh's indices are 32-bit, starting ofsInVBO bytes into the bound element buffer.
    glDrawElements(mode, sm.numIndices, GL_UNSIGNED_INT, (const void*)(uintptr_t)sm.ofsInVBO);
}

void drawWithMaterials(GLContext* gl, MeshBase* mesh, GLContext::Program* program, GLenum mode)
{
    sendSampler(program, "diffuseSampler", GL_SAMPLER_2D, 0);
    sendSampler(program, "normalSampler", GL_SAMPLER_2D, 1);
    sendSampler(program, "specularSampler", GL_SAMPLER_2D, 2);
    setupAttributes(gl, mesh, program);

    // Locations are looked up once for all submeshes; a negative location means the program lacks
    // the uniform, and its upload is skipped.
    const GLint diffuseLoc = uniformLocation(program, "diffuseUniform", GL_FLOAT_VEC4);
    const GLint specularLoc = uniformLocation(program, "specularUniform", GL_FLOAT_VEC3);
    const GLint glossLoc = uniformLocation(program, "glossiness", GL_FLOAT);
    for (int s = 0; s < mesh->numSubmeshes(); ++s) {
        const MeshBase::Material& mat = mesh->material(s);
        if (diffuseLoc >= 0)
            glUniform4f(diffuseLoc, mat.diffuse.x, mat.diffuse.y, mat.diffuse.z, mat.diffuse.w);
        if (specularLoc >= 0) {
            // A specular of (0.8, 0.6, 0.4) is sent as (0.4, 0.3, 0.2).
            Vec3f halfSpecular = mat.specular * 0.5f;
            glUniform3f(specularLoc, halfSpecular.x, halfSpecular.y, halfSpecular.z);
        }
        if (glossLoc >= 0)
            glUniform1f(glossLoc, mat.glossiness);
        // Textures are rebound per submesh because each submesh has its own material, while the
        // sampler-to-unit mapping was set once above.
        bindMaterialTexture(program, 0, mat.textures[MeshBase::TextureType_Diffuse], "useDiffuseTexture");
        bindMaterialTexture(program, 1, mat.textures[MeshBase::TextureType_Normal], "useNormalMap");
        bindMaterialTexture(program, 2, mat.textures[MeshBase::TextureType_Specular], "useSpecularMap");
        drawSubmesh(mesh, s, mode);
    }
}

} // namespace

void drawMeshWithMaterials(GLContext* gl, MeshBase* mesh, GLContext::Program* program)
{
    drawWithMaterials(gl, mesh, program, GL_TRIANGLES);
}

void drawMeshGeometry(GLContext* gl, MeshBase* mesh, GLContext::Program* program)
{
    setupAttributes(gl, mesh, program);
    // No uniforms are sent and no texture units are touched, so only the attribute inputs matter
    // here.
    for (int s = 0; s < mesh->numSubmeshes(); ++s)
        drawSubmesh(mesh, s, GL_TRIANGLES);
}

void drawMeshPatches(GLContext* gl, MeshBase* mesh, GLContext::Program* program, S32 patchVertices)
{
    // This must precede the draw. With 3, each index triple of a submesh becomes one patch for the
    // tessellation stages.
    glPatchParameteri(GL_PATCH_VERTICES, patchVertices);
    drawWithMaterials(gl, mesh, program, GL_PATCHES);
}

} // namespace FW
