// Adds scanned block total g (binding 0) to every value of block g (binding 1) for the first
// numBlocks blocks, from one work group: the invocations stride through each block together.
// Reads and writes stay inside the bound buffers, which may be shorter than 1,024 blocks.
layout(local_size_x = 1024) in;

layout(std430, binding = 0) readonly buffer AddBlockSums { int scannedSums[]; };
layout(std430, binding = 1) buffer AddValues { int values[]; };

uniform int numBlocks;

void main()
{
    int lid = int(gl_LocalInvocationID.x);
    int len = values.length();
    int blocks = min(numBlocks, scannedSums.length());
    blocks = min(blocks, (len + 1023) / 1024);
    // Block 0 adds nothing.
    for (int g = 1; g < blocks; ++g) {
        int idx = g * 1024 + lid;
        if (idx < len)
            values[idx] += scannedSums[g];
    }
}
