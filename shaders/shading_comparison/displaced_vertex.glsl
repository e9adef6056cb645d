// Passes the mesh through in world space; the tessellation stages refine and displace it.
in vec3 positionAttrib;
in vec3 normalAttrib;
in vec2 texCoordAttrib;

uniform mat4 toWorld;

out vec3 vsPosition;
out vec3 vsNormal;
out vec2 vsTexCoord;

void main()
{
    vsPosition = (toWorld * vec4(positionAttrib, 1.0)).xyz;
    // toWorld carries no shear in practice, so its 3x3 turns normals well enough.
    vsNormal = mat3(toWorld) * normalAttrib;
    vsTexCoord = texCoordAttrib;
    gl_Position = vec4(vsPosition, 1.0);
}
