#pragma once
// Drawing of imported meshes with the program the caller made current. The caller binds
// the framebuffer, the viewport, the vertex array and every uniform but the material ones.
//
// Attributes: "positionAttrib", "normalAttrib" (constant (0, 0, 0) when the mesh has no
// normals), "vcolorAttrib" (constant (1, 1, 1, 1)), "texCoordAttrib" (constant (0, 0)).
// Per submesh: "diffuseUniform" (vec4), "specularUniform" (0.5 x specular), "glossiness",
// the diffuse, normal and specular maps on units 0, 1, 2 ("diffuseSampler",
// "normalSampler", "specularSampler") with "useDiffuseTexture", "useNormalMap" and
// "useSpecularMap". Names the program lacks are skipped.
//
// Afterwards: active texture unit 2 (with materials), the mesh's attribute arrays enabled
// and its buffer bound as GL_ELEMENT_ARRAY_BUFFER.
#include "platform/GLContext.hpp"
#include "platform/Mesh.hpp"

namespace FW {

// One draw of GL_TRIANGLES per submesh, in submesh order, each with its own material.
void drawMeshWithMaterials(GLContext* gl, MeshBase* mesh, GLContext::Program* program);
// The same triangles with the vertex attributes only (shadow and light-view passes).
void drawMeshGeometry(GLContext* gl, MeshBase* mesh, GLContext::Program* program);
// drawMeshWithMaterials for a program with tessellation stages: GL_PATCHES of
// patchVertices vertices each.
void drawMeshPatches(GLContext* gl, MeshBase* mesh, GLContext::Program* program, S32 patchVertices);

} // namespace FW
