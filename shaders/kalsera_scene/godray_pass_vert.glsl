// The field mesh as an occluder of the god-ray image.
layout(location = 0) in vec3 posAttrib;

uniform mat4 toScreen;

void main()
{
    gl_Position = toScreen * vec4(posAttrib, 1.0);
}
