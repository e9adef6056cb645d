// One lens-flare sprite per ribbon head, sized by distance.
layout(location = 0) in vec4 posAttrib;

uniform mat4 toScreen;
uniform float sceneScale;   // the screen's width over 640 columns (at least 1)

out float fade;

void main()
{
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    float w = max(gl_Position.w, 1.0);
    gl_PointSize = clamp(60000.0 / w, 4.0, 96.0) * sceneScale;
    fade = clamp(2000.0 / w, 0.2, 1.0);
}
