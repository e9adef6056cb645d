// Occluders as small dark squares. The alpha is left alone (point smoothing would scale it by
// its coverage); the colour carries everything. The squares have the area of the discs they
// stand for (the vertex stage sizes them): at a few pixels across, after the radial and the
// Gaussian blur, both cast the same shaft, and without a discard the depth test runs before
// the shader, which on a software rasteriser takes a quarter off the pass.
uniform vec3 colorUniform;

layout(location = 0) out vec4 occluderOUT;

void main()
{
    occluderOUT = vec4(colorUniform, 0.0);
}
