// Solid and gradient fills in the colours of a scheme.
#pragma once

#include <windows.h>

#include "app/skin_scheme.h"

namespace quorvel::skin {

COLORREF ToColorRef(Rgb c);

// FillSolid() fills `rc` with one colour.
void FillSolid(HDC dc, const RECT& rc, Rgb colour);

// FillGradient() fills `rc` from the gradient's top colour (or colours, left
// to right) along its top row to its bottom colour along its last row, that
// row included. An empty rectangle draws nothing.
void FillGradient(HDC dc, const RECT& rc, const Gradient& g);

}  // namespace quorvel::skin
