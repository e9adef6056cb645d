/*
 * Runs an exclusive prefix sum over a GPU buffer of 32-bit integers in three compute passes: each
 * block of values is scanned and its total stored, the block totals are scanned in one work group,
 * and the scanned totals are added back onto the blocks. The scan and block-add programs live in
 * two globals that initPrefixScan replaces, so every entry point uses the pair loaded last. The
 * in-place and copy forms differ only in their buffer bindings; readScanTotal maps the scanned
 * totals to fetch the grand total, and the two tests time the passes with a GPU timer query.
 */
#include "toolkit/compute/PrefixScan.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <cstdlib>
#include <vector>

namespace FW {

// Set by initPrefixScan and used by runScan without a null check, so initPrefixScan must run
// before any scan.
GLContext::Program* g_prefixScanProgram = nullptr;
GLContext::Program* g_prefixBlockAddProgram = nullptr;

// Each path is also the registry name its program is stored under, which restoreStandardScan
// relies on.
const char* const PrefixScanFile = "shaders/compute/prefix_scan.glsl";
const char* const PrefixScanWorkEfficientFile = "shaders/compute/prefix_scan_work_efficient.glsl";
const char* const PrefixBlockAddFile = "shaders/compute/prefix_block_add.glsl";

namespace {

struct ScanBindings {
    GLuint scanIn, scanOut;            // the values pass (equal for the in-place form)
    GLuint sums, scannedSums;          // block totals and their scan (equal in place)
    // Chooses the binding layout: values at 0, output at 1 and totals at 2 when copying, or values
    // at 0 and totals at 1 in place.
    bool copy;
};

void runScan(const ScanBindings& b, S32 n)
{
    g_prefixScanProgram->use();
    sendUniform1i(g_prefixScanProgram, "numValues", n);
    sendUniform1i(g_prefixScanProgram, "storeLastValues", 1);
    if (b.copy) {
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, b.scanIn);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, b.scanOut);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, b.sums);
    } else {
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, b.scanIn);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, b.sums);
    }
    // When this gives 0 blocks, the first and last dispatches are skipped, but the block-total
    // scan still runs.
    S32 blocks = prefixScanBlocks(n);
    if (blocks > 0)
        glDispatchCompute((GLuint)blocks, 1, 1);
    // Each barrier makes one pass's storage writes visible to the next pass's reads.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    // The block totals are always scanned as 1,024 entries: with an exclusive scan, stale
    // totals past the blocks just written change no entry up to the block count.
    sendUniform1i(g_prefixScanProgram, "numValues", PrefixScanMaxBlocks);
    sendUniform1i(g_prefixScanProgram, "storeLastValues", 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, b.sums);
    if (b.copy)
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, b.scannedSums);
    glDispatchCompute(1, 1, 1);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    // The block add runs in one work group, so its cost is the values it touches: only the
    // scanned blocks are bound, and the shader stays inside what is bound.
    g_prefixBlockAddProgram->use();
    sendUniform1i(g_prefixBlockAddProgram, "numBlocks", PrefixScanMaxBlocks);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, b.scannedSums);
    if (blocks > 0) {
        // With 3 blocks the range is 3 * PrefixScanBlockSize * 4 bytes from the start of the
        // output; in place, the output is the values buffer itself.
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 1, b.scanOut, 0, (GLsizeiptr)blocks * PrefixScanBlockSize * 4);
        glDispatchCompute(1, 1, 1);
    }
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    if (b.copy)
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, 0);
}

// GPU time of one call, from a timer query. On a software driver this under-reports
// fragment work, but a scan is compute only.
template <class F> double timeOnGpu(F&& f)
{
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_TIME_ELAPSED, query);
    f();
    glEndQuery(GL_TIME_ELAPSED);
    GLint available = 0;
    // Busy-waits on the CPU until the result is ready, so the call returns only after the GPU has
    // finished f's commands.
    while (!available)
        glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    GLuint64 ns = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
    glDeleteQueries(1, &query);
    // Converts nanoseconds to milliseconds: 2,500,000 ns gives 2.5 ms.
    return (double)ns * 1e-6;
}

// The marchers build the standard program once and keep using it: put it back after a
// harness that installed another.
void restoreStandardScan(GLContext* gl)
{
    // Only the scan program is swapped back; the block-add program comes from the same file in
    // both tests, so it is still correct.
    GLContext::Program* standard = gl->getProgram(PrefixScanFile);
    if (standard)
        g_prefixScanProgram = standard;
    else
        initPrefixScan(gl, PrefixScanFile, PrefixBlockAddFile);
}

} // namespace

void initPrefixScan(GLContext* gl, const std::string& scanFile, const std::string& blockAddFile)
{
    // Each file is used as both its registry name and its path, and the loaded pair replaces the
    // globals for every later scan.
    g_prefixScanProgram = loadComputeProgram(gl, scanFile, scanFile);
    g_prefixBlockAddProgram = loadComputeProgram(gl, blockAddFile, blockAddFile);
}

void prefixScanInPlace(GLContext*, GLuint values, GLuint blockSums, S32 n)
{
    runScan({values, values, blockSums, blockSums, false}, n);
}

void prefixScanCopy(GLContext*, GLuint in, GLuint out, GLuint blockSums, GLuint scannedBlockSums, S32 n)
{
    runScan({in, out, blockSums, scannedBlockSums, true}, n);
}

S32 readScanTotal(GLContext*, GLuint blockSums, S32 n)
{
    // n is clamped to the range the scan supports. After the exclusive scan of block totals, the
    // entry at the block count is their full sum: totals 5, 7 and 2 scan to 0, 5, 12, 14, and
    // entry 3 holds 14. A failed mapping returns 0.
    S32 block = prefixScanBlocks(n < 0 ? 0 : (n > PrefixScanMaxValues ? PrefixScanMaxValues : n));
    // Shader writes reach a mapped read only behind the buffer-update barrier.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, blockSums);
    S32 total = 0;
    const void* p = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, (GLintptr)block * 4, 4, GL_MAP_READ_BIT);
    if (p) {
        total = *(const S32*)p;
        glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return total;
}

void testPrefixScan(GLContext* gl)
{
    std::vector<S32> values(PrefixScanMaxValues);
    for (S32& v : values)
        v = rand() % 32;
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)values.size() * 4, values.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, PrefixScanBlockSumsCount * 4, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

    initPrefixScan(gl, PrefixScanFile, PrefixBlockAddFile);
    // Only timings are printed; each in-place run scans the previous run's output.
    for (int i = 0; i < 10; ++i) {
        double ms = timeOnGpu([&] { prefixScanInPlace(gl, buffers[0], buffers[1], PrefixScanMaxValues); });
        FW::printf("Time spent on the GPU: %lf ms\n", ms);
    }
    glDeleteBuffers(2, buffers);
}

void testPrefixScanWorkEfficient(GLContext* gl)
{
    // One block of values, so the result can be checked directly against a CPU scan.
    const S32 n = PrefixScanBlockSize;
    std::vector<S32> values(n), reference(n + 1);
    for (S32& v : values)
        v = rand() % 32;
    reference[0] = 0;
    // Exclusive reference: values 3, 1, 4 give 0, 3, 4, 8, and only the first n entries are
    // compared.
    for (S32 i = 0; i < n; ++i)
        reference[i + 1] = reference[i] + values[i];

    GLuint in, out, sums, scannedSums;
    GLuint buffers[4];
    glGenBuffers(4, buffers);
    in = buffers[0];
    out = buffers[1];
    sums = buffers[2];
    scannedSums = buffers[3];
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, in);
    glBufferData(GL_SHADER_STORAGE_BUFFER, n * 4, values.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
    glBufferData(GL_SHADER_STORAGE_BUFFER, n * 4, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, sums);
    glBufferData(GL_SHADER_STORAGE_BUFFER, PrefixScanBlockSumsCount * 4, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scannedSums);
    glBufferData(GL_SHADER_STORAGE_BUFFER, PrefixScanBlockSumsCount * 4, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

    initPrefixScan(gl, PrefixScanWorkEfficientFile, PrefixBlockAddFile);
    std::vector<S32> result(n);
    for (int i = 0; i < 10; ++i) {
        // The copy form leaves `in` untouched, so every run is checked against the same reference.
        double ms = timeOnGpu([&] { prefixScanCopy(gl, in, out, sums, scannedSums, n); });
        FW::printf("Time spent on the GPU: %lf ms\n", ms);
        glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, n * 4, result.data());
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        for (S32 k = 0; k < n; ++k)
            if (result[k] != reference[k])
                FW::printf("error\n");
    }
    glDeleteBuffers(4, buffers);
    // initPrefixScan replaced the global scan program with the work-efficient one, which later
    // callers do not expect.
    restoreStandardScan(gl);
}

} // namespace FW
