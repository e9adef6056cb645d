// One tap a pass, a copy: put before fast_gaussian.glsl.
#define BLUR_REACH 0
