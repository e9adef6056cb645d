#pragma once
// GPU exclusive prefix sum over S32 values in a shader storage buffer, in blocks of 1,024
// values, up to 1,024 blocks. The marchers use it for stream compaction: per-cube vertex
// counts become the offsets each cube writes its vertices at.
//
// Buffer sizes every caller allocates: values 1,048,576 S32 (the block add always covers
// 1,024 blocks, bounded by the bound buffer's length), block sums 1,025 S32.
#include "platform/GLContext.hpp"
#include <string>

namespace FW {

const S32 PrefixScanBlockSize = 1024;
const S32 PrefixScanMaxBlocks = 1024;
const S32 PrefixScanMaxValues = PrefixScanBlockSize * PrefixScanMaxBlocks;   // 1,048,576
const S32 PrefixScanBlockSumsCount = PrefixScanMaxBlocks + 1;               // 1,025

extern GLContext::Program* g_prefixScanProgram;
extern GLContext::Program* g_prefixBlockAddProgram;

extern const char* const PrefixScanFile;                // "shaders/compute/prefix_scan.glsl"
extern const char* const PrefixScanWorkEfficientFile;   // "shaders/compute/prefix_scan_work_efficient.glsl"
extern const char* const PrefixBlockAddFile;            // "shaders/compute/prefix_block_add.glsl"

// Builds both programs, each registered under its file path; the last call wins.
void initPrefixScan(GLContext* gl, const std::string& scanFile, const std::string& blockAddFile);

// values[i] = sum of the input values[0 .. i-1] for i < n; blockSums[g] = sum of the blocks
// before g, and blockSums[numBlocks] the sum of all n values. 0 <= n <= 1,048,576.
// Leaves bindings 0 and 1 unbound and the block-add program current.
void prefixScanInPlace(GLContext* gl, GLuint values, GLuint blockSums, S32 n);

// Out-of-place form with the work-efficient program: in stays as it was.
void prefixScanCopy(GLContext* gl, GLuint in, GLuint out, GLuint blockSums, GLuint scannedBlockSums, S32 n);

// Blocks a scan of n values covers.
inline S32 prefixScanBlocks(S32 n) { return (n + PrefixScanBlockSize - 1) / PrefixScanBlockSize; }

// The total of the first n values of the last scan through blockSums: the scanned block sum
// of the block after them. Waits for the passes before it.
S32 readScanTotal(GLContext* gl, GLuint blockSums, S32 n);

// Timing harnesses: print "Time spent on the GPU: %lf ms" ten times each (the second also
// "error" per element that differs from a CPU scan). Both leave the standard scan program
// installed, as the marchers expect.
void testPrefixScan(GLContext* gl);
void testPrefixScanWorkEfficient(GLContext* gl);

} // namespace FW
