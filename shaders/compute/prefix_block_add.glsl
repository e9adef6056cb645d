// Adds scanned block total g (binding 0) to every value of block g (binding 1) for the first
// numBlocks blocks, from one work group: the invocations stride through each block together.
// Reads and writes stay inside the bound buffers, which may be shorter than 1,024 blocks.
// The group runs on one thread, so the cost is its turns: each invocation adds to four
// consecutive values at once, through a second view of the same buffer; values past the
// last whole four (a buffer whose length is no multiple of four) go through the first.
layout(local_size_x = 1024) in;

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
    // Block 0 adds nothing; four blocks a turn, 256 quads each.
    int quadEnd = min(blocks * 256, whole);
    for (int q = 256 + lid; q < quadEnd; q += 1024)
        values4[q] += ivec4(scannedSums[q >> 8]);
    // The tail past the whole quads (one turn).
    int tail = 4 * whole + lid;
    if (tail < len && tail < blocks * 1024 && tail >= 1024)
        values[tail] += scannedSums[tail >> 10];
}
