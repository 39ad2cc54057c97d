// Drawing the skinned look: a push button whole, in an off-screen bitmap
// copied to the screen in one step, and the frame over an edit box's edge.
#pragma once

#include <windows.h>

#include "app/skin_scheme.h"
#include "win32/skin_look.h"

namespace quorvel::skin {

// PaintButton() draws `hwnd` in the visual state that `control` and the
// button's pushed state give, onto `target` at its client origin.
void PaintButton(HWND hwnd, const Control& control, const Scheme& scheme, HDC target);

// PaintButtonNow() paints a visible button straight onto its window.
void PaintButtonNow(HWND hwnd, const Control& control, const Scheme& scheme);

// DrawEditFrame() draws the two rings over the outer edge of a visible box.
void DrawEditFrame(HWND hwnd, const Scheme& scheme);

}  // namespace quorvel::skin
