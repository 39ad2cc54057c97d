#include "win32/gradients.h"

#include "win32/gdi_objects.h"

namespace quorvel::skin {

namespace {

TRIVERTEX Vertex(LONG x, LONG y, Rgb c) {
  return {x, y, static_cast<COLOR16>(c.r << 8), static_cast<COLOR16>(c.g << 8), static_cast<COLOR16>(c.b << 8), 0};
}

}  // namespace

COLORREF ToColorRef(Rgb c) { return RGB(c.r, c.g, c.b); }

void FillSolid(HDC dc, const RECT& rc, Rgb colour) {
  GdiObject<HBRUSH> brush(CreateSolidBrush(ToColorRef(colour)));
  FillRect(dc, &rc, brush.get());
}

// GradientFill reaches the bottom colour only on the row below its rectangle
// (Wine and Windows alike interpolate over the half-open span), so the
// gradient stops one row short and the last row is the bottom colour itself.
void FillGradient(HDC dc, const RECT& rc, const Gradient& g) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  const RECT last{rc.left, rc.bottom - 1, rc.right, rc.bottom};
  FillSolid(dc, last, g.bottom);
  const LONG bottom = rc.bottom - 1;
  if (bottom <= rc.top) return;
  if (g.IsVertical()) {
    TRIVERTEX v[] = {Vertex(rc.left, rc.top, g.top_left), Vertex(rc.right, bottom, g.bottom)};
    GRADIENT_RECT r{0, 1};
    GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
    return;
  }
  // Across, the same half-open span: the last column is a vertical gradient
  // of its own from the top-right colour. The rest is two triangles sharing a
  // diagonal, so the top edge runs left to right and the bottom is one colour.
  const LONG right = rc.right - 1;
  FillGradient(dc, {right, rc.top, rc.right, rc.bottom}, {g.top_right, g.top_right, g.bottom});
  if (right <= rc.left) return;
  TRIVERTEX v[] = {Vertex(rc.left, rc.top, g.top_left), Vertex(right, rc.top, g.top_right),
                   Vertex(right, bottom, g.bottom), Vertex(rc.left, bottom, g.bottom)};
  GRADIENT_TRIANGLE t[] = {{0, 1, 2}, {0, 2, 3}};
  GradientFill(dc, v, 4, t, 2, GRADIENT_FILL_TRIANGLE);
}

}  // namespace quorvel::skin
