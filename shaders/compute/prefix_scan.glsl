// Exclusive prefix sum of one block of 1,024 values per work group, in place on binding 0.
// Each of 8 invocations (one batch of the driver, which runs a work group on one thread and
// pays a pass over the code for every batch) sums 128 consecutive values, the 8 partial
// sums are scanned in shared memory (Hillis-Steele: three steps), then each invocation
// reads its values again and writes their running sum: a second read costs less here than
// keeping 128 values per invocation. With storeLastValues 1 each group writes its block
// total into blockSums[group]; with 0 and a single block (the scan of the block totals) the
// total of all values goes one past them, when the buffer has room, so the sum of a full
// 1,024-block scan can be read as well.
layout(local_size_x = 8) in;

layout(std430, binding = 0) buffer ScanValues { int values[]; };
layout(std430, binding = 1) buffer ScanBlockSums { int blockSums[]; };

uniform int numValues;
uniform int storeLastValues;

shared int partial[8];

void main()
{
    int lid = int(gl_LocalInvocationID.x);
    int group = int(gl_WorkGroupID.x);
    int count = min(numValues, values.length());
    int base = group * 1024 + lid * 128;

    int sum = 0;
    for (int k = 0; k < 128; ++k) {
        int idx = base + k;
        sum += (idx < count) ? values[idx] : 0;
    }
    partial[lid] = sum;
    barrier();
    for (int offset = 1; offset < 8; offset <<= 1) {
        int add = (lid >= offset) ? partial[lid - offset] : 0;
        barrier();
        partial[lid] += add;
        barrier();
    }
    int run = partial[lid] - sum;
    for (int k = 0; k < 128; ++k) {
        int idx = base + k;
        int x = (idx < count) ? values[idx] : 0;
        if (idx < count)
            values[idx] = run;
        run += x;
    }
    if (lid == 7) {
        int total = partial[7];
        if (storeLastValues == 1) {
            if (group < blockSums.length())
                blockSums[group] = total;
        } else if (group == 0 && numValues <= 1024 && numValues < values.length()) {
            values[numValues] = total;
        }
    }
}
