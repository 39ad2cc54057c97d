// The skinned look of push buttons and bordered edit boxes, for every window of
// the calling thread.
#pragma once

namespace quorvel {

// SetSkinStyle() switches the look on with colour scheme 1, 2 or 3, or off for
// any other number. Switching on takes over the thread's existing push buttons
// and bordered edit boxes and every one the thread creates later; calling it
// again re-takes them with the new scheme, never twice. Switching off gives
// each control its own drawing back and redraws it. Nothing is reported.
void SetSkinStyle(int style);

}  // namespace quorvel
