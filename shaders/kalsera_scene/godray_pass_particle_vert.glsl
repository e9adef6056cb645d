// Head particles as occluders of the god-ray image: flat squares, a little larger than the
// lit sprites so the silhouette closes.
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;
uniform float sceneLines;   // as the lit sprites' (render_kalsera_vert.glsl)

void main()
{
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    float w = max(gl_Position.w, 1.0);
    gl_PointSize = clamp(9500.0 / w, 1.5, 6.0) * (sceneLines / 360.0);
}
