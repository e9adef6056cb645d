#include "toolkit/render/PointBatches.hpp"
#include "platform/GL.hpp"
#include <algorithm>

namespace FW {

S32 g_pointBatch = 40000;

S32 pointBatchCount(S32 count, S32 batch)
{
    if (count <= 0)
        return 0;
    if (batch <= 0 || count <= batch)
        return 1;
    return (S32)(((S64)count + batch - 1) / batch);
}

void drawPointBatches(S32 first, S32 count)
{
    const S32 batches = pointBatchCount(count, g_pointBatch);
    if (batches == 0)
        return;
    if (batches == 1) {
        glDrawArrays(GL_POINTS, first, count);
        return;
    }
    // Even batches: a last one of a few points would pay a flush for nothing.
    const S32 per = (S32)(((S64)count + batches - 1) / batches);
    for (S32 done = 0; done < count; done += per) {
        glDrawArrays(GL_POINTS, first + done, std::min(per, count - done));
        glFlush();
    }
}

} // namespace FW
