// Occluders as round dark discs. The alpha is left alone (point smoothing would scale it by
// its coverage); the colour carries everything.
uniform vec3 colorUniform;

layout(location = 0) out vec4 occluderOUT;

void main()
{
    // Only the distance from the sprite's centre is used, whichever way gl_PointCoord runs.
    vec2 d = gl_PointCoord * 2.0 - 1.0;
    if (dot(d, d) > 1.0)
        discard;
    occluderOUT = vec4(colorUniform, 0.0);
}
