// Five taps a pass: put before fast_gaussian.glsl.
#define BLUR_REACH 2
