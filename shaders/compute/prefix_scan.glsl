// Exclusive prefix sum of one block of 1,024 values per work group, in place on binding 0.
// Each of 64 invocations sums sixteen consecutive values on its own, then the 64 partial
// sums are scanned in shared memory (Hillis-Steele: log2(64) steps over all partials). Few
// invocations and few steps suit this driver, which runs a work group on one thread and
// switches between its invocations at every barrier. With storeLastValues 1 each group
// writes its block total into blockSums[group]; with 0 and a single block (the scan of the
// block totals) the total of all values goes one past them, when the buffer has room, so
// the sum of a full 1,024-block scan can be read as well.
layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer ScanValues { int values[]; };
layout(std430, binding = 1) buffer ScanBlockSums { int blockSums[]; };

uniform int numValues;
uniform int storeLastValues;

shared int partial[64];

void main()
{
    int lid = int(gl_LocalInvocationID.x);
    int group = int(gl_WorkGroupID.x);
    int count = min(numValues, values.length());
    int base = group * 1024 + lid * 16;

    int v[16];
    int sum = 0;
    for (int k = 0; k < 16; ++k) {
        int idx = base + k;
        int x = (idx < count) ? values[idx] : 0;
        v[k] = sum;
        sum += x;
    }
    partial[lid] = sum;
    barrier();
    for (int offset = 1; offset < 64; offset <<= 1) {
        int add = (lid >= offset) ? partial[lid - offset] : 0;
        barrier();
        partial[lid] += add;
        barrier();
    }
    int before = partial[lid] - sum;
    for (int k = 0; k < 16; ++k) {
        int idx = base + k;
        if (idx < count)
            values[idx] = before + v[k];
    }
    if (lid == 63) {
        int total = partial[63];
        if (storeLastValues == 1) {
            if (group < blockSums.length())
                blockSums[group] = total;
        } else if (group == 0 && numValues <= 1024 && numValues < values.length()) {
            values[numValues] = total;
        }
    }
}
