// Exclusive prefix sum of one block of 1,024 values per work group, in place on binding 0.
// Each invocation sums four consecutive values on its own, then the 256 partial sums are
// scanned in shared memory (Hillis-Steele: log2(256) steps over all partials). With
// storeLastValues 1 each group writes its block total into blockSums[group]; with 0 and a
// single block (the scan of the block totals) the total of all values goes one past them,
// when the buffer has room, so the sum of a full 1,024-block scan can be read as well.
layout(local_size_x = 256) in;

layout(std430, binding = 0) buffer ScanValues { int values[]; };
layout(std430, binding = 1) buffer ScanBlockSums { int blockSums[]; };

uniform int numValues;
uniform int storeLastValues;

shared int partial[256];

void main()
{
    int lid = int(gl_LocalInvocationID.x);
    int group = int(gl_WorkGroupID.x);
    int count = min(numValues, values.length());
    int base = group * 1024 + lid * 4;

    int v[4];
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
        int idx = base + k;
        v[k] = (idx < count) ? values[idx] : 0;
        int x = v[k];
        v[k] = sum;
        sum += x;
    }
    partial[lid] = sum;
    barrier();
    for (int offset = 1; offset < 256; offset <<= 1) {
        int add = (lid >= offset) ? partial[lid - offset] : 0;
        barrier();
        partial[lid] += add;
        barrier();
    }
    int before = partial[lid] - sum;
    for (int k = 0; k < 4; ++k) {
        int idx = base + k;
        if (idx < count)
            values[idx] = before + v[k];
    }
    if (lid == 255) {
        int total = partial[255];
        if (storeLastValues == 1) {
            if (group < blockSums.length())
                blockSums[group] = total;
        } else if (group == 0 && numValues <= 1024 && numValues < values.length()) {
            values[numValues] = total;
        }
    }
}
