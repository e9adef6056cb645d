// Adds scanned block total g (binding 0) to every value of block g (binding 1) for the first
// numBlocks blocks, from one work group. Reads and writes stay inside the bound buffers,
// which may be shorter than 1,024 blocks.
// The group runs on one thread, where each batch of invocations costs a pass over the
// code: eight invocations (one batch) walk the blocks, each adding to 32 runs of four
// consecutive values per block through a second view of the same buffer; the values past
// the last whole four (a buffer whose length is no multiple of four) go through the first.
layout(local_size_x = 8) in;

layout(std430, binding = 0) readonly buffer AddBlockSums { int scannedSums[]; };
layout(std430, binding = 1) buffer AddValues { int values[]; };
layout(std430, binding = 1) buffer AddValues4 { ivec4 values4[]; };

uniform int numBlocks;

void main()
{
    int lid = int(gl_LocalInvocationID.x);
    int len = values.length();
    int blocks = min(numBlocks, scannedSums.length());
    blocks = min(blocks, (len + 1023) / 1024);
    int whole = values4.length();
    // Block 0 adds nothing.
    for (int g = 1; g < blocks; ++g) {
        int add = scannedSums[g];
        for (int j = 0; j < 32; ++j) {
            int q = g * 256 + lid + 8 * j;
            if (q < whole)
                values4[q] += ivec4(add);
        }
    }
    for (int tail = 4 * whole + lid; tail < len && tail < blocks * 1024; tail += 8)
        if (tail >= 1024)
            values[tail] += scannedSums[tail >> 10];
}
