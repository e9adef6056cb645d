#pragma once
// The helpers more than one of the under-water scene's files call: binding its outputs and
// textures, undoing what the mesh draws leave bound, and the Y rotation its matrices are
// built from.
#include "platform/GLContext.hpp"
#include "platform/Math.hpp"

namespace FW {
// Private to the scene's files, which call them unqualified as they would their own.
namespace underwater {

inline void bindOutput(GLContext::Program* p, GLuint index, const char* name)
{
    if (p)
        glBindFragDataLocation(p->getHandle(), index, name);
}

// The G-buffer programs place their outputs at these numbers themselves.
inline void bindGBufferOutputs(GLContext::Program* p)
{
    bindOutput(p, 0, "diffuseColor");
    bindOutput(p, 1, "normal");
    bindOutput(p, 2, "position");
    bindOutput(p, 3, "outDepth");
}

inline void bindTexture(S32 unit, GLuint tex)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
}

// drawMeshWithMaterials and drawMeshGeometry leave the mesh's arrays on vertex array 0
// enabled and its buffer bound; the client-array draws after this scene expect neither.
inline void releaseMeshAttributes(const GLContext::Program* p)
{
    if (p) {
        for (const char* n : {"positionAttrib", "normalAttrib", "vcolorAttrib", "texCoordAttrib"}) {
            S32 l = p->getAttribLoc(n);
            if (l >= 0)
                glDisableVertexAttribArray((GLuint)l);
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

inline Mat4f rotationY(F32 radians)
{
    Mat3f r = Mat3f::rotation(Vec3f(1.0f, 0.0f, 0.0f), 0.0f) * Mat3f::rotation(Vec3f(0.0f, 1.0f, 0.0f), radians) *
              Mat3f::rotation(Vec3f(0.0f, 0.0f, 1.0f), 0.0f);
    return Mat4f(r);
}

} // namespace underwater
using namespace underwater;
} // namespace FW
