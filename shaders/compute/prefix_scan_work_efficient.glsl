// Exclusive prefix sum of one block of 1,024 values per work group, out of place: binding 0
// is read, binding 1 receives the scan, binding 2 the block totals (storeLastValues 1).
// Work-efficient form: an up-sweep builds a sum tree in shared memory, a down-sweep turns it
// into exclusive prefixes, 2 (n - 1) additions in all. With storeLastValues 0 and a single
// block, the total of all values goes one past them in the output when it has room.
layout(local_size_x = 512) in;

layout(std430, binding = 0) readonly buffer ScanInput { int inValues[]; };
layout(std430, binding = 1) buffer ScanOutput { int outValues[]; };
layout(std430, binding = 2) buffer ScanBlockSums { int blockSums[]; };

uniform int numValues;
uniform int storeLastValues;

shared int tree[1024];

void main()
{
    int lid = int(gl_LocalInvocationID.x);
    int group = int(gl_WorkGroupID.x);
    int count = min(numValues, inValues.length());
    int base = group * 1024;

    int a = base + 2 * lid;
    int b = a + 1;
    tree[2 * lid] = (a < count) ? inValues[a] : 0;
    tree[2 * lid + 1] = (b < count) ? inValues[b] : 0;

    int offset = 1;
    for (int d = 512; d > 0; d >>= 1) {
        barrier();
        if (lid < d) {
            int i = offset * (2 * lid + 1) - 1;
            int j = offset * (2 * lid + 2) - 1;
            tree[j] += tree[i];
        }
        offset <<= 1;
    }
    barrier();
    int total = tree[1023];
    barrier();
    if (lid == 0)
        tree[1023] = 0;
    for (int d = 1; d < 1024; d <<= 1) {
        offset >>= 1;
        barrier();
        if (lid < d) {
            int i = offset * (2 * lid + 1) - 1;
            int j = offset * (2 * lid + 2) - 1;
            int t = tree[i];
            tree[i] = tree[j];
            tree[j] += t;
        }
    }
    barrier();

    int outCount = min(count, outValues.length());
    if (a < outCount)
        outValues[a] = tree[2 * lid];
    if (b < outCount)
        outValues[b] = tree[2 * lid + 1];
    if (lid == 0) {
        if (storeLastValues == 1) {
            if (group < blockSums.length())
                blockSums[group] = total;
        } else if (group == 0 && numValues <= 1024 && numValues < outValues.length()) {
            outValues[numValues] = total;
        }
    }
}
