#pragma once
// The warm-up's choice of rows: which rows of the play to draw before the music starts,
// and which of them to draw again before a cut (App::warmScenes and App::prewarmNextScene
// draw them; the code is in WarmUp.cpp).
#include "platform/Types.hpp"
#include <functional>
#include <vector>

namespace FW {

// The rows a frame is drawn at before the music starts, so that the driver's code for every
// draw of the play is built: walking the rows from 0, the first row of each key that
// frameKeyAt gives (a value that stands for the set of draws of a frame at that row: the
// scene's in the bits of FrameKey_SceneMask, the tone mapper's above), up to the first
// FrameKey_End; rows of FrameKey_None are skipped. `scene` is false where only the tone
// mapper's part of the key is new.
const U64 FrameKey_End = ~(U64)0;
const U64 FrameKey_None = ~(U64)0 - 1;
const U64 FrameKey_SceneMask = 0xFFFFFFFFu;
struct WarmRow {
    F64 row;
    bool scene;   // the scene and the bloom draw too, not only the tone mapper
};
std::vector<WarmRow> sceneWarmRows(U64 (*frameKeyAt)(F64 row));
// The play's own frameKeyAt: evaluates every track at the row (evaluateSyncTracks) and keys
// the scene and the draws its tracks turn on or off there.
U64 frameKeyAtRow(F64 row);

// How long before a cut the next scene's warm rows are drawn again.
const F64 PrewarmLeadSeconds = 1.5;
// The warm row to draw again in the frame at `row`, or rows.size() for none: the first of
// the rows ahead, at most PrewarmLeadSeconds ahead, that otherScene says another scene than
// the one on screen plays. `next` (the first row still ahead) and `lastRow` (the row of the
// previous call) carry over from frame to frame; a row below lastRow starts again from the
// rows after it.
size_t nextPrewarmRow(const std::vector<WarmRow>& rows, size_t& next, F64& lastRow, F64 row,
                      const std::function<bool(F64 row)>& otherScene);

} // namespace FW
