// Thinning a swept grid in a vertex shader, the same rule as thinnedGridSample on the CPU:
// sample i of a row first .. last is drawn as the kept sample at or before it, every
// stride-th counted from 0, with first and last kept as they are.
//
// Integer division by a value the compiler does not know runs lane by lane on the
// processor that shades vertices here (a quarter of a draw's time, measured); the quotient
// of an index below 2^20 by a count below 2^10 is exact in floating point taken from the
// middle of its unit, so the divisions go through floats. No inputs, outputs or uniforms;
// any stage, standing on its own.
#ifndef VELMORA_GRID_THINNING_GLSL
#define VELMORA_GRID_THINNING_GLSL

int gridQuotient(int i, int d)
{
    return int((float(i) + 0.5) / float(max(d, 1)));
}

int thinnedGridSample(int i, int stride, int first, int last)
{
    if (stride <= 1 || i <= first || i >= last)
        return i;
    return max(first, gridQuotient(i, stride) * stride);
}

#endif
