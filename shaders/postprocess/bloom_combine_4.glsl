// The bloom combine for four levels, the application's: put before bloom_combine.glsl.
#define BLOOM_LEVELS 4
