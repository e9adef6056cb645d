#pragma once
// Large point draws handed to the driver in batches. The software rasteriser bins a whole
// job before its shading threads start on it, and the drawing thread's vertex stage and
// set-up of a hundred thousand sprites is a job of several milliseconds in which those
// threads wait. Flushed batch by batch, the first batch is shaded while the drawing thread
// sets up the next: the same points, in the same order and with the same vertex ids, make
// the same picture, and the frames under water, in space and in the tunnel take about a
// tenth less time. Every job also ends with its threads waiting for the slowest, so a
// draw that is cheap to shade gains nothing by being cut: the logo's 39,600 sprites of a
// few pixels, a little slower in two batches, stay one draw.
#include "platform/Types.hpp"

namespace FW {

// Points per batch; 0 or less draws every call whole (the benchmark's --point-batch).
extern S32 g_pointBatch;

// How many batches `count` points take: none for no points, one when they fit a batch or
// batching is off.
S32 pointBatchCount(S32 count, S32 batch);

// glDrawArrays(GL_POINTS, first, count) with the bound state, in even batches of at most
// `g_pointBatch` points, each followed by glFlush.
void drawPointBatches(S32 first, S32 count);

} // namespace FW
